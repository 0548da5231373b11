#include "streaming/QVAVCptWith.h"

#include <algorithm>
#include <utility>
#include <cstring>

#include "common/TraceLog.h"
#include "media/video/IVideoRenderTarget.h"
#include "platform/Clock.h"
#include "streaming/StreamSettings.h"

namespace {
constexpr std::size_t kAudioArea = 1048576;
// The decode thread looks at its timers this often when nothing arrives.
constexpr auto kIdleWait = std::chrono::milliseconds(50);
constexpr auto kSyncStep = std::chrono::milliseconds(10);
// The received queues are bounded by the pool memory their frames hold, far above what
// the pacing keeps queued (AudioBufSize frames of sound, a few seconds of pictures ahead
// of it): a sender faster than the playing loses its oldest frames instead of growing
// the receiver without bound.
constexpr std::size_t kAudioQueueBytes = 4u << 20;
constexpr std::size_t kVideoQueueBytes = 12u << 20;
constexpr long kDropLogEvery = 1000;
// Sound stamped this far behind the sound clock means the sound went back (a recording
// sought backwards); less is the jitter of a live stream's stamps.
constexpr std::int32_t kSoundBackMs = 500;
}  // namespace

CQVAVCptWith::~CQVAVCptWith()
{
    Close();
}

BOOL CQVAVCptWith::SetPlayer(HWND window, int soundDevice)
{
    std::lock_guard<std::mutex> openLock(m_openLock);  // an open reads both
    m_window = window;
    m_soundDevice = soundDevice;
    m_videoPlayer.SetWindow(window);
    return TRUE;
}

void CQVAVCptWith::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        ++m_decodeSignals;
    }
    m_wakeDecode.notify_one();
}

HRESULT CQVAVCptWith::Open(const BYTE* header, std::size_t length)
{
    std::lock_guard<std::mutex> openLock(m_openLock);
    if (!m_header.empty() && header != nullptr && length == m_header.size() &&
        std::memcmp(header, m_header.data(), length) == 0) {
        WriteTraceLevel(TRACE_LEVEL_DETAIL, "CQVAVCptWith::Open() the header is Equal size=%zu \n", length);
        return S_OK;
    }
    CloseLocked();
    qvstream::StreamHeaderView view;
    if (header == nullptr || !qvstream::ParseStreamHeader(header, length, view) || length > qvstream::kMaxSentHeader) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "CQVAVCptWith::Open() the header is Error size=%zu \n", length);
        ++m_headersRefused;
        return E_FAIL;
    }
    m_header.assign(header, header + length);
    InternalInitDecoder();
    if (auto* target = static_cast<IVideoRenderTarget*>(m_window); target != nullptr && !(m_hasVideo && m_hasAudio))
        target->OnStreamTracks(m_hasVideo ? TRUE : FALSE, m_hasAudio ? TRUE : FALSE);
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_stop = false;
        m_decodeSignals = 0;
        m_audioPlayedSignal = m_audioJumpedSignal = false;
    }
    m_lastAudioTick = qv::GetTickCount();
    const BOOL started = InternalInitPlayer();
    if (m_hasVideo && m_videoDecoderOpen && m_videoStarted)
        m_videoPlay.Start(&m_videoDecoder, &m_videoPlayer, m_audioStarted);
    ResetAssembly();
    m_closed = false;
    if (!m_decodeThread.joinable())
        m_decodeThread = std::thread([this] { ThreadProc(); });
    if (m_hasVideo && m_videoDecoderOpen && !m_syncThread.joinable())
        m_syncThread = std::thread([this] { ThreadProc2(); });
    return started;
}

void CQVAVCptWith::InternalInitDecoder()
{
    qvstream::StreamHeaderView view;
    qvstream::ParseStreamHeader(m_header.data(), m_header.size(), view);
    m_version = view.version;
    m_hasAudio = view.hasAudio;
    m_hasVideo = view.hasVideo;
    if (m_hasAudio) {
        m_audioDecoderOpen = m_audioDecoder.Open(view.audioId, view.audioFormat, view.audioFormatLength) != FALSE;
        if (!m_audioDecoderOpen)
            WriteTraceLevel(TRACE_LEVEL_ERROR, "OpenAudioDecoder Failed  fmtSize=%zu, tag=%d\n", view.audioFormatLength,
                            view.audioId);
        if (!m_audioDecoderOpen)
            WriteTraceLevel(TRACE_LEVEL_ERROR, "CQVAVCptWith: the audio decoder refused id %d: 0x%08X\n", view.audioId,
                            static_cast<unsigned>(m_audioDecoder.LastError()));
    }
    if (m_hasVideo && m_window == nullptr) {
        // Nothing could show the pictures: they are not decoded, and their frames not kept.
        WriteTraceLevel(TRACE_LEVEL_INFO, "CQVAVCptWith::InternalInitDecoder() no window, pictures are not decoded\n");
    } else if (m_hasVideo) {
        // Pictures are decoded straight into the window's RGB32, whatever the sender asked for.
        m_videoDecoderOpen = m_videoDecoder.Open(kColourRGB32, view.videoFormat, view.videoFormatLength) != FALSE;
        if (!m_videoDecoderOpen)
            WriteTraceLevel(TRACE_LEVEL_ERROR, "OpenVideoDecoder Failed  fmtSize=%zu, color=%d\n",
                            view.videoFormatLength, view.videoId);
        if (!m_videoDecoderOpen)
            WriteTraceLevel(TRACE_LEVEL_ERROR, "CQVAVCptWith: the video decoder refused the format: 0x%08X\n",
                            static_cast<unsigned>(m_videoDecoder.LastError()));
    }
    WriteTraceLevel(TRACE_LEVEL_INFO,
                    "CQVAVCptWith::InternalInitDecoder() Header success mediaId=%d, hasVideo=%d, hasAudio=%d, "
                    "\t\tvFmtSize=%d, aFmtSize=%d, headerSize=%zu\n",
                    m_version, m_hasVideo ? 1 : 0, m_hasAudio ? 1 : 0, m_header[2], m_header[1], m_header.size());
    if (m_hasAudio && m_audioArea.empty())
        m_audioArea.resize(kAudioArea);
}

BOOL CQVAVCptWith::InternalInitPlayer()
{
    if (m_audioDecoderOpen) {
        m_audioStarted = m_audioPlayer.Open(m_soundDevice, m_audioDecoder.OutputType(), [this] { Wake(); }) != FALSE;
        if (!m_audioStarted)
            WriteTraceLevel(TRACE_LEVEL_ERROR, "CQVAVCptWith::InternalInitPlayer() Start Audio player Failed\n");
    }
    if (m_videoDecoderOpen) {
        m_videoStarted = m_videoPlayer.Start(m_videoDecoder.OutputType()) != FALSE;
        if (!m_videoStarted)
            WriteTraceLevel(TRACE_LEVEL_ERROR, "CQVAVCptWith::InternalInitPlayer() Start Video player Failed\n");
    }
    return m_audioStarted || m_videoStarted ? TRUE : FALSE;
}

namespace {

// A queued sample of one kind: its head read from the frame, a reference on the frame.
template <class Sample, class Head>
std::shared_ptr<Sample> MakeSample(CNSSBuffer* frame, std::size_t headLength,
                                   bool (*read)(const BYTE*, std::size_t, Head&))
{
    auto sample = std::make_shared<Sample>();
    const BYTE* p = frame->GetBuffer();
    if (!read(p, frame->GetLength(), sample->head))
        return nullptr;
    frame->AddRef();
    sample->buffer.reset(frame);
    sample->data = p + headLength;
    sample->length = frame->GetLength() - static_cast<DWORD>(headLength);
    return sample;
}

// Appends the sample and drops the oldest while the queue holds more than limit bytes;
// how many were dropped.
template <class Queue, class Sample>
long AppendBounded(std::mutex& lock, Queue& queue, Sample sample, std::size_t limit)
{
    std::lock_guard<std::mutex> guard(lock);
    queue.push_back(std::move(sample));
    long dropped = 0;
    while (queue.bytes() > limit && queue.size() > 1) {
        queue.pop_front();
        ++dropped;
    }
    return dropped;
}

// Whether adding `added` drops to `before` earns a log line: the first, then one a thousand.
bool LogThisDrop(long before, long added)
{
    return before == 0 || before / kDropLogEvery != (before + added) / kDropLogEvery;
}

}  // namespace

HRESULT CQVAVCptWith::OnFrame(CNSSBuffer* frame, BYTE)
{
    if (frame == nullptr)
        return E_FAIL;
    const BYTE kind = frame->GetBuffer()[0];
    const bool audio = kind == qvstream::STREAM_KIND_AUDIO;
    const bool video = kind == qvstream::STREAM_KIND_VIDEO || kind == qvstream::STREAM_KIND_VIDEO_KEY;
    if (!audio && !video)
        return S_OK;
    // Only what the header declared and this receiver can play is kept: the rest would
    // wait in a queue that nothing drains.
    const bool playable =
        !m_closed && (audio ? m_hasAudio && m_audioDecoderOpen : m_hasVideo && m_videoDecoderOpen && m_videoStarted);
    if (!playable) {
        if (const long n = ++m_framesRefused; LogThisDrop(n - 1, 1))
            WriteTraceLevel(TRACE_LEVEL_INFO,
                            "CQVAVCptWith::OnFrame() kind=%d for a track not open, frame dropped (%ld so far)\n", kind,
                            n);
        return E_FAIL;
    }
    long dropped = 0;
    if (audio) {
        auto sample = MakeSample<CAudioSample>(frame, qvstream::kAudioHead, &qvstream::ReadAudioHead);
        if (!sample)
            return E_FAIL;
        dropped = AppendBounded(m_audioLock, m_audioQueue, std::move(sample), kAudioQueueBytes);
    } else {
        auto sample = MakeSample<CVideoSample>(frame, qvstream::kVideoHead, &qvstream::ReadVideoHead);
        if (!sample)
            return E_FAIL;
        dropped = AppendBounded(m_videoLock, m_videoQueue, std::move(sample), kVideoQueueBytes);
    }
    if (dropped > 0) {
        const long before = m_queueDrops.fetch_add(dropped);
        if (LogThisDrop(before, dropped))
            WriteTraceLevel(TRACE_LEVEL_INFO,
                            "CQVAVCptWith::OnFrame() %s queue full (%zu bytes), oldest frames dropped (%ld so far)\n",
                            audio ? "audio" : "video", audio ? kAudioQueueBytes : kVideoQueueBytes, before + dropped);
    }
    Wake();
    return S_OK;
}

void CQVAVCptWith::ThreadProc()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_wakeLock);
            m_wakeDecode.wait_for(lock, kIdleWait, [&] { return m_stop || m_decodeSignals > 0; });
            if (m_stop) {
                WriteTraceLevel(TRACE_LEVEL_DETAIL, "CQVAVCptWith::ThreadProc() Receive Stop Message \n");
                WriteTraceLevel(TRACE_LEVEL_DETAIL, "CQVAVCptWith::ThreadProc() Exit Success \n");
                return;
            }
            if (m_decodeSignals > 0)
                --m_decodeSignals;
        }
        PlayStep();
    }
}

void CQVAVCptWith::PlayStep()
{
    const StreamSettings& s = StreamConfig();
    if (m_hasAudio && m_audioDecoderOpen) {
        if (m_audioPlayer.Queued() >= static_cast<long>(s.AudioPlaySize))
            return;
        HalveAudioBuffer();
        AudioSamplePtr sample;
        {
            std::lock_guard<std::mutex> lock(m_audioLock);
            if (!m_audioQueue.empty()) {
                WriteTraceLevel(TRACE_LEVEL_DETAIL, "+++++++++++++++++++++++++++++++++Audio play Buffer Size =%zu \n",
                                m_audioQueue.size());
                sample = m_audioQueue.pop_front();
            }
        }
        if (sample) {
            m_lastAudioTick = qv::GetTickCount();
            FollowSoundClock(*sample);
            m_audioFrameMs = sample->head.durationMs;
            if (m_hasVideo) {
                {
                    std::lock_guard<std::mutex> lock(m_wakeLock);
                    m_audioPlayedSignal = true;
                }
                m_wakeSync.notify_one();
            }
            PlayAudioSample(*sample);
            // More may be waiting while the device has room.
            Wake();
        } else if (m_hasVideo && qv::GetTickCount() - m_lastAudioTick > s.DecPushInternal) {
            m_lastAudioTick = qv::GetTickCount();
            CooperateAsVideo();
            WriteTraceLevel(TRACE_LEVEL_DETAIL, "ooooooooooooooooooooo video push %u data\n", s.DecPushInternal);
        }
    } else if (m_hasVideo && m_videoDecoderOpen) {
        CooperateAsVideo();
    }
}

void CQVAVCptWith::HalveAudioBuffer()
{
    bool jumped = false;
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        const std::size_t n = m_audioQueue.size();
        if (n <= StreamConfig().AudioBufSize)
            return;
        for (std::size_t i = 0; i < std::max<std::size_t>(1, n / 2); ++i) {
            FollowSoundClock(*m_audioQueue.front());
            m_audioQueue.pop_front();
            jumped = m_hasVideo;
        }
    }
    WriteTraceLevel(TRACE_LEVEL_INFO,
                    "Release Audio buffer to half (((((((((((((((((((((((((((((((((((((((((((((((((((((((((((\n");
    if (jumped) {
        {
            std::lock_guard<std::mutex> lock(m_wakeLock);
            m_audioJumpedSignal = true;
        }
        m_wakeSync.notify_one();
    }
}

void CQVAVCptWith::FollowSoundClock(const CAudioSample& sample)
{
    const DWORD end = sample.head.timeMs + sample.head.durationMs;
    const bool back = m_audioClockSet && static_cast<std::int32_t>(m_audioClock.load() - end) > kSoundBackMs;
    m_audioClock = end;
    m_audioClockSet = true;
    if (!back)
        return;
    // The pictures go back with the sound: those queued from before the jump (the stamps
    // running on from the picture clock, up to the first that goes back) are dropped, and
    // the picture clock starts again just before the sound, so what follows shows at once
    // instead of once the sound has passed the old place again.
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        DWORD last = m_videoClock;
        while (!m_videoQueue.empty() && static_cast<std::int32_t>(m_videoQueue.front()->head.timeMs - last) > 0) {
            last = m_videoQueue.front()->head.timeMs;
            m_videoQueue.pop_front();
            ++dropped;
        }
        m_videoClock = sample.head.timeMs - m_margin;
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CQVAVCptWith: the sound went back to %u ms, %zu pictures from before dropped\n",
                    sample.head.timeMs, dropped);
}

void CQVAVCptWith::PlayAudioSample(const CAudioSample& sample)
{
    DWORD length = static_cast<DWORD>(m_audioArea.size());
    if (!m_audioDecoder.Decode(sample.data, sample.length, m_audioArea.data(), &length)) {
        WriteTraceLevel(TRACE_LEVEL_INFO,
                        "CQVAVCptWith::PlayAudioSample() dec audio failed sampletime=%u, seq=%d, mediaID=%d\n",
                        sample.head.timeMs, sample.head.count, sample.head.version);
        length = 0;
    }
    ++m_audioPlayed;
    m_audioPlayer.Write(m_audioArea.data(), length);
}

void CQVAVCptWith::ThreadProc2()
{
    for (;;) {
        bool played = false, jumped = false;
        {
            std::unique_lock<std::mutex> lock(m_wakeLock);
            // While the sound plays, the pictures follow it between two blocks as well.
            m_wakeSync.wait_for(lock, kSyncStep, [&] { return m_stop || m_audioPlayedSignal || m_audioJumpedSignal; });
            if (m_stop) {
                WriteTraceLevel(TRACE_LEVEL_DETAIL, "CQVAVCptWith::ThreadProc2() Receive Stop Message \n");
                WriteTraceLevel(TRACE_LEVEL_DETAIL, "CQVAVCptWith::ThreadProc2() Exit Success \n");
                return;
            }
            played = std::exchange(m_audioPlayedSignal, false);
            jumped = std::exchange(m_audioJumpedSignal, false);
        }
        if (jumped)
            CutVideo();
        if (played || m_audioStarted)
            CooperateAsAudio();
    }
}

std::size_t CQVAVCptWith::PushDueLocked(DWORD limit, const char* who)
{
    while (m_videoClock <= limit && !m_videoQueue.empty()) {
        VideoSamplePtr sample = m_videoQueue.pop_front();
        // A key frame is never dropped: without it nothing plays until the next one.
        if (sample->head.timeMs > m_videoClock || sample->head.key) {
            m_videoPlay.PushSample(sample);
            m_videoClock = sample->head.timeMs;
        } else {
            WriteTraceLevel(TRACE_LEVEL_DETAIL,
                            "CQVAVCptWith::%s() Drop video Sample CurTime=%u, SampleTime=%u, Seq=%d\n", who,
                            m_videoClock, sample->head.timeMs, sample->head.sinceKey);
        }
    }
    return m_videoQueue.size();
}

void CQVAVCptWith::CooperateAsAudio()
{
    std::size_t left = 0;
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        // With a device, the sound clock is what is heard: what has not reached the ear yet,
        // and the decoder's frame of overlap (a frame's sound comes out with the next one).
        // Without a device the margin stands in.
        const DWORD margin = m_audioStarted ? m_audioPlayer.UnheardMs() + m_audioFrameMs.load() : m_margin;
        left = PushDueLocked(m_audioClock.load() - margin, "CooperateAsAudio");
    }
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "---------------------------------Video play Buffer Size =%zu \n", left);
}

void CQVAVCptWith::CutVideo()
{
    std::lock_guard<std::mutex> lock(m_videoLock);
    if (m_hasAudio) {
        const DWORD limit = m_audioClock.load() + m_margin;
        while (m_videoClock <= limit && !m_videoQueue.empty()) {
            m_videoClock = m_videoQueue.front()->head.timeMs;
            m_videoQueue.pop_front();
        }
        WriteTraceLevel(TRACE_LEVEL_DETAIL, "as Audio cut cut --------------------Video play Buffer Size =%zu \n",
                        m_videoQueue.size());
        return;
    }
    const std::size_t n = m_videoQueue.size();
    if (n > StreamConfig().VideoBufferCut) {
        for (std::size_t i = 0; i < std::max<std::size_t>(1, n / 2); ++i) {
            m_videoClock = m_videoQueue.front()->head.timeMs;
            m_videoQueue.pop_front();
        }
        WriteTraceLevel(TRACE_LEVEL_DETAIL, "as Video cut cut --------------------Video play Buffer Size =%zu \n",
                        m_videoQueue.size());
    }
}

void CQVAVCptWith::CooperateAsVideo()
{
    CutVideo();
    const StreamSettings& s = StreamConfig();
    const std::uint32_t now = qv::GetTickCount();
    if (now - m_lastVideoPush < s.DecPushInternal)
        return;
    m_lastVideoPush = now;
    std::size_t left = 0;
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        left = PushDueLocked(m_videoClock + s.DecPushInternal, "CooperateAsVideo");
    }
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "as video------------------------------Video play Buffer Size =%zu \n", left);
}

HRESULT CQVAVCptWith::Close()
{
    std::lock_guard<std::mutex> openLock(m_openLock);
    return CloseLocked();
}

HRESULT CQVAVCptWith::CloseLocked()
{
    m_closed = true;
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_stop = true;
    }
    m_wakeDecode.notify_all();
    m_wakeSync.notify_all();
    if (m_decodeThread.joinable())
        m_decodeThread.join();
    if (m_syncThread.joinable())
        m_syncThread.join();
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        m_videoQueue.clear();
        m_videoClock = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        m_audioQueue.clear();
    }
    ResetAssembly();
    m_videoPlay.Stop();
    m_videoPlayer.Stop();
    m_audioPlayer.Stop();
    m_audioDecoder.Close();
    m_videoDecoder.Close();
    m_audioDecoderOpen = m_videoDecoderOpen = false;
    m_hasAudio = m_hasVideo = false;
    m_audioStarted = m_videoStarted = false;
    m_lastAudioTick = m_lastVideoPush = 0;
    m_audioClock = 0;
    m_audioClockSet = false;
    m_header.clear();
    // The stream's frames are all back in the pool: its memory goes back to the heap.
    CNSSBufferAllocator::Library().Trim();
    return S_OK;
}
