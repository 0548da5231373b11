/*
 * Turns a shared media file, or raw samples, into the sharer's outgoing stream. Open copies the
 * parameter block and then either opens a file player, whose callbacks feed WriteStreamSample, or
 * opens the encoders directly; it then builds the stream formats and starts a send thread.
 * WriteStreamSample encodes each sample into a pooled buffer behind a small head and queues it.
 * The send thread cuts each buffer into pieces, passes them to pfnSend and mirrors them to the
 * owner's recording, adding header copies from time to time. Close stops that thread before
 * tearing down anything it uses.
 */
#include "streaming/QVStreamMaker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "common/TraceLog.h"
#include "media/video/IVideoRenderTarget.h"
#include "platform/Clock.h"
#include "streaming/NetManager.h"
#include "streaming/StreamSettings.h"

namespace {

constexpr std::size_t kSemaphoreMax = 300;
// A frame's length is a u16: pictures are encoded into buffers that can hold the largest.
constexpr DWORD kMaxFrame = 0xFFFF;
// The finest quantisers of the further tries at a picture whose frame came out too large.
constexpr int kRetryQuantisers[] = {16, 24, 31};

// Encodes the fixed 256-element wide path as UTF-8 and stops at the first zero. Each wchar_t is
// taken as one code point, so U+00E9 becomes 0xC3 0xA9 (0xC0|0xE9>>6, then 0x80|0xE9&0x3F). Values
// at or above 0x110000 are dropped.
std::string Utf8Path(const wchar_t* wide)
{
    std::string out;
    for (std::size_t i = 0; i < 256 && wide[i] != 0; ++i) {
        const auto c = static_cast<std::uint32_t>(wide[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Receivers take messages of at most kMaxMessage bytes and end the link on a longer one:
// a higher SendPackSize would cut every watcher off at each large frame.
std::size_t PieceLimit(DWORD sendPackSize)
{
    return std::min<std::size_t>(sendPackSize, qvstream::kMaxSendPackSize);
}

// Uncompressed 24- or 32-bit RGB and the two planar fourccs map to encoder colour codes; anything
// else, such as 16-bit RGB, gives 0.
DWORD ColourOf(WORD bits, DWORD compression)
{
    if (compression == BI_RGB)
        return bits == 24 ? kColourRGB24 : bits == 32 ? kColourRGB32 : 0;
    if (compression == kFourCC_I420 || compression == kFourCC_IYUV)
        return kColourI420;
    return 0;
}

void LogVideoRefusal(const CDmoVideoEncoder& encoder, DWORD colour)
{
    WriteTraceLevel(TRACE_LEVEL_ERROR, "CQVStreamMaker: the video encoder refused colour %u: 0x%08X\n", colour,
                    static_cast<unsigned>(encoder.LastError()));
}

}  // namespace

CQVStreamMaker::CQVStreamMaker(IStreamOwner* owner) : m_owner(owner)
{
    m_rateCtrl.Reset(StreamConfig().CapFrameNum);
}

// Close closes the encoders only when a file player existed, so they are closed here as well, for
// a raw stream; the video encoder is closed under m_videoLock like every other use of it.
CQVStreamMaker::~CQVStreamMaker()
{
    Close();
    m_audioEncoder.Close();
    std::lock_guard<std::mutex> lock(m_videoLock);
    m_videoEncoder.Close();
}

HRESULT CQVStreamMaker::Open(const ST_STREAM_OPEN_PARAM* param)
{
    // A reopen first stops the previous stream, so its thread, queued buffers and header are gone
    // before the new block is copied.
    Close();
    if (param == nullptr || param->dwMode == 0 || param->pfnSend == nullptr)
        return E_INVALIDARG;
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "open ++++++++++++ 00000 \n");
    {
        std::lock_guard<std::mutex> lock(m_headerLock);  // a header re-send reads the block
        m_param = *param;
    }
    HRESULT hr = S_OK;
    // The file mode learns its formats from the player before it opens the encoders; the raw mode
    // takes the formats the caller put in the block.
    if (m_param.dwMode == STREAM_OPEN_FILE) {
        hr = OpenFile();
    } else if (m_param.dwMode == STREAM_OPEN_RAW) {
        hr = OpenEncoders();
        if (!Failed(hr))
            FetchFormats();
    }
    if (Failed(hr)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "open media failed\n");
        Close();
        return hr;
    }
    if (const DWORD packSize = StreamConfig().SendPackSize; PieceLimit(packSize) < packSize)
        WriteTraceLevel(TRACE_LEVEL_INFO, "SendPackSize=%u is more than receivers take, pieces are cut at %zu\n",
                        packSize, PieceLimit(packSize));
    if (IMediaFileNotify* notify = m_param.state.pNotify; notify && !(m_param.bHasVideo && m_param.bHasAudio))
        notify->OnMediaTracks(m_param.bHasVideo, m_param.bHasAudio);
    // m_stop is cleared before the thread starts; otherwise the new thread would see the stop left
    // by Close and leave at once. Once Close has joined the old thread it is no longer joinable,
    // so a new one starts.
    m_stop = false;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { ThreadProc(); });
    return S_OK;
}

HRESULT CQVStreamMaker::OpenFile()
{
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "------------Start play 00\n");
    if (!m_player)
        m_player = std::make_unique<CVTMediaPlay>();
    m_player->CloseMedia(&m_play);
    m_play = ST_PLAY_PARAM{};
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "------------Start play 11\n");
    m_play.pVideoWnd = m_param.state.pVideoWnd;
    m_play.rcVideo = m_param.state.rcVideo;
    m_play.pNotify = m_param.state.pNotify;
    m_play.pContext = this;
    m_play.pfnAudio = &CQVStreamMaker::OnAudio;
    m_play.pfnVideo = &CQVStreamMaker::OnVideo;
    m_play.nSoundDevice = m_localSound;
    m_play.path = Utf8Path(m_param.szPath);
    if (!m_player->OpenMedia(&m_play))
        return E_FAIL;
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "------------Start play 22\n");
    const HRESULT hr = ReadMediaInfo();
    if (Failed(hr))
        return hr;
    // Play state 0 is running. The file starts playing only here, after ReadMediaInfo has opened
    // the encoders its samples go to.
    m_play.nPlayState = 0;
    m_player->Control(&m_play, STREAM_CTRL_SET_STATE);
    m_filePlaying = true;
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "------------Start play 33\n");
    return S_OK;
}

HRESULT CQVStreamMaker::ReadMediaInfo()
{
    const StreamSettings& s = StreamConfig();
    ST_STREAM_OPEN_PARAM& p = m_param;
    // The file's stream always uses audio codec 0, video codec 2 and the configured capture rate.
    // Bitrate, quality and key interval keep the caller's values when they are non-zero and take
    // the settings only at 0.
    p.wAudioCodec = 0;
    p.dwAudioBitrate = m_play.wfxAudio.nSamplesPerSec;
    p.dwAudioVBR = 0;
    if (p.dwAudioQuality == 0)
        p.dwAudioQuality = s.AudioQuality;
    p.wfxAudio = m_play.wfxAudio;
    p.wVideoCodec = 2;
    p.wWidth = static_cast<WORD>(m_play.bmiVideo.biWidth);
    p.wHeight = static_cast<WORD>(m_play.bmiVideo.biHeight);
    p.wBitCount = m_play.bmiVideo.biBitCount;
    p.dwCompression = m_play.bmiVideo.biCompression;
    p.wFrameRate = static_cast<WORD>(s.CapFrameNum);
    if (p.dwVideoBitrate == 0)
        p.dwVideoBitrate = s.VideoBitrate;
    if (p.wKeyInterval == 0)
        p.wKeyInterval = static_cast<WORD>(s.VideoKeyInter);
    if (p.wVideoQuality == 0)
        p.wVideoQuality = p.wVideoQuality2 = static_cast<WORD>(s.VideoQuality);
    p.bHasAudio = m_play.bHasAudio;
    p.bHasVideo = m_play.bHasVideo;
    WriteTraceLevel(TRACE_LEVEL_INFO,
                    "Media has Audio=%d, AudioBitrate=%d, channnel=%d, sample=%d; has video=%d, videoWidth=%d, "
                    "\t\t\tvideoHeight=%d, bitcount=%d\n",
                    p.bHasAudio, static_cast<int>(p.wfxAudio.nSamplesPerSec), p.wfxAudio.nChannels,
                    static_cast<int>(p.wfxAudio.nSamplesPerSec), p.bHasVideo, p.wWidth, p.wHeight, p.wBitCount);
    const HRESULT hr = OpenEncoders();
    if (!Failed(hr))
        FetchFormats();
    return hr;
}

HRESULT CQVStreamMaker::OpenEncoders()
{
    const ST_STREAM_OPEN_PARAM& p = m_param;
    // hr starts as a failure, so a source with neither track fails. Either track turns it into
    // success, even when that track's codec is out of range and no encoder is opened for it.
    HRESULT hr = E_FAIL;
    if (p.bHasAudio) {
        hr = S_OK;
        if (p.wAudioCodec <= 1) {
            ST_AUDIO_ENC_SETTINGS a;
            a.wfxInput = p.wfxAudio;
            a.dwBitrate = a.dwPeakBitrate = p.dwAudioBitrate;
            a.dwQuality = p.dwAudioQuality;
            a.dwPeakWindow = 5000;
            a.dwVBR = p.dwAudioVBR;
            a.dwPasses = 1;
            a.dwCodec = p.wAudioCodec == 0 ? 2 : 1;
            m_audioEncoder.Close();
            if (!m_audioEncoder.Open(&a)) {
                WriteTraceLevel(TRACE_LEVEL_ERROR, "CQVStreamMaker: the audio encoder refused codec %u: 0x%08X\n",
                                a.dwCodec, static_cast<unsigned>(m_audioEncoder.LastError()));
                return E_FAIL;
            }
        }
    }
    if (p.bHasVideo) {
        hr = S_OK;
        if (p.wVideoCodec <= 2) {
            ST_VIDEO_ENC_SETTINGS v;
            v.dwSubtype = p.wVideoCodec == 0 ? kFourCC_WMV1 : p.wVideoCodec == 1 ? kFourCC_WMV2 : kFourCC_WMV3;
            v.dwColour = ColourOf(p.wBitCount, p.dwCompression);
            v.dwWidth = p.wWidth;
            v.dwHeight = p.wHeight;
            v.dFrameRate = p.wFrameRate > 0 ? p.wFrameRate : StreamConfig().CapFrameNum;
            v.dwBitrate = v.dwPeakBitrate = p.dwVideoBitrate;
            // The key interval is given in seconds and passed on in milliseconds: 4 becomes 4000.
            v.dwKeyDistance = static_cast<DWORD>(p.wKeyInterval) * 1000;
            v.dwCrisp = p.wVideoQuality;
            v.dwVBRQuality = 80;
            // The lock is held across close and open because WriteStreamSample encodes under the
            // same lock from the sample callbacks.
            std::lock_guard<std::mutex> lock(m_videoLock);
            m_videoEncoder.Close();
            if (!m_videoEncoder.Open(&v)) {
                LogVideoRefusal(m_videoEncoder, v.dwColour);
                return E_FAIL;
            }
        }
    }
    // This is cleared only once every requested encoder has opened; until then WriteStreamSample
    // refuses video.
    m_reconfigure = false;
    return hr;
}

void CQVStreamMaker::FetchFormats()
{
    // The formats follow the encoders that are actually open, so a track whose codec opened no
    // encoder has no format in the header.
    m_hasAudioFormat = m_audioEncoder.IsOpen();
    if (m_hasAudioFormat) {
        m_audioFormat = {2, m_audioEncoder.Format()};
        const auto& f = m_audioFormat.format;
        WriteTraceLevel(TRACE_LEVEL_INFO, "Real Audio Bitrate=%d \n",
                        static_cast<int>((f[8] | f[9] << 8 | f[10] << 16 | f[11] << 24) * 8));
    }
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        m_hasVideoFormat = m_videoEncoder.IsOpen();
        if (m_hasVideoFormat)
            m_videoFormat = {12, m_videoEncoder.Format()};
    }
    // Each new set of formats takes the next version, wrapping from 63 to 0. Close leaves the
    // counter alone, so a reopened stream's header differs from the last one unless 64 opens lie
    // between them.
    m_version = static_cast<BYTE>((m_version + 1) % 64);
}

BOOL CQVStreamMaker::SendHeader()
{
    {
        // Held while the header goes out: a close waits for it, and no header of a closed
        // stream follows the close (the command thread re-sends it after a reconnection).
        std::lock_guard<std::mutex> lock(m_headerLock);
        // A closed stream (mode 0, as Close leaves it) clears the kept header, so the record path
        // has no old copy to forward.
        if (m_param.dwMode == 0 || m_param.pfnSend == nullptr) {
            m_header.clear();
            return FALSE;
        }
        m_header = qvstream::MakeStreamHeader(m_version, m_hasAudioFormat ? &m_audioFormat : nullptr,
                                              m_hasVideoFormat ? &m_videoFormat : nullptr);
        if (m_header.empty())
            return FALSE;
        m_param.pfnSend(qvstream::STREAM_KIND_HEADER, m_header.data(), static_cast<DWORD>(m_header.size()), TRUE, TRUE,
                        m_param.pSendOwner);
    }
    // This runs after the lock is released because ForwardRecord takes m_headerLock itself. With a
    // null piece it forwards only a header copy, and only if one is due.
    ForwardRecord(nullptr, 0);
    return TRUE;
}

void CQVStreamMaker::ForwardRecord(const BYTE* piece, DWORD length)
{
    if (m_owner == nullptr)
        return;
    // The header is copied under the locks and handed to the owner outside them, so the owner's
    // call holds none of this object's locks. Where both locks are taken, m_recordLock comes
    // before m_headerLock.
    std::vector<BYTE> header;
    const std::uint32_t now = qv::GetTickCount();
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        // A copy is due after Close, or once RecKeyInternal ms have passed. With 5000 and a last
        // copy at tick 10000, a call at 14000 sends none and one at 15000 sends one. The unsigned
        // difference stays right when the tick count wraps.
        if (m_headerCopyDue || now - m_lastHeaderCopy >= StreamConfig().RecKeyInternal) {
            std::lock_guard<std::mutex> headerLock(m_headerLock);
            header = m_header;
        }
    }
    // Only a copy the owner accepts resets the timer and the due flag, so a refused copy is tried
    // again with the next piece.
    if (!header.empty() && m_owner->ForwardRecord(1, header.data(), static_cast<DWORD>(header.size()))) {
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_lastHeaderCopy = now;
        m_headerCopyDue = false;
    }
    if (piece != nullptr && length > 0)
        m_owner->ForwardRecord(0, piece, length);
}

void CQVStreamMaker::OnAudio(std::int64_t start, std::int64_t, void* context, const BYTE* data, DWORD length)
{
    static_cast<CQVStreamMaker*>(context)->WriteStreamSample(qvstream::STREAM_KIND_AUDIO, start, data, length);
}

void CQVStreamMaker::OnVideo(std::int64_t start, std::int64_t, void* context, const BYTE* data, DWORD length)
{
    static_cast<CQVStreamMaker*>(context)->WriteStreamSample(qvstream::STREAM_KIND_VIDEO, start, data, length);
}

// Ownership of the buffer passes to the queue, and the send thread or Close releases it later. The
// wake-up is sent after the lock is dropped.
void CQVStreamMaker::Queue(CNSSBuffer* buffer)
{
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_queue.push_back(buffer);
    }
    m_queued.notify_one();
}

HRESULT CQVStreamMaker::WriteStreamSample(BYTE kind, std::int64_t time, const BYTE* data, DWORD length)
{
    // After a stop the sample is ignored. While the network manager forbids sending, the sample is
    // dropped before any encoding.
    if (m_stop)
        return 1;
    const CNetManager* net = m_net.load();
    if (net != nullptr && !net->SendAllowed())
        return 0;
    const StreamSettings& s = StreamConfig();
    // Sample times arrive in 100 ns units: 12,345,678 becomes 1234 ms.
    const DWORD timeMs = static_cast<DWORD>(time / 10000);
    if (kind == qvstream::STREAM_KIND_AUDIO) {
        if (!m_param.bHasAudio || !m_audioEncoder.IsOpen())
            return E_UNEXPECTED;
        HRESULT result = S_OK;
        // The encoder may deliver any number of frames for one sample through the callback. Each
        // frame goes into its own pooled buffer behind an audio head that carries the version and
        // a running frame count.
        const int encoded =
            m_audioEncoder.Encode(data, length, timeMs, [&](const BYTE* out, DWORD n, DWORD at, DWORD dur) {
                NSSBufferPtr buffer = CNSSBufferAllocator::Library().Get(s.AudioSampleSize);
                if (!buffer) {
                    WriteTraceLevel(TRACE_LEVEL_ERROR,
                                    "CQVStreamMaker::WriteStreamSample Alloc Audio mem Failed error=%d, size=%d\n",
                                    errno, static_cast<int>(s.AudioSampleSize));
                    result = E_OUTOFMEMORY;
                    return;
                }
                if (n > s.AudioSampleSize - s.BufOffset - qvstream::kAudioHead)
                    return;  // a frame that does not fit is lost
                BYTE* frame = buffer->GetBuffer() + s.BufOffset;
                qvstream::WriteAudioHead(frame, qvstream::AudioHead{m_version, m_audioCount++, at, dur});
                std::memcpy(frame + qvstream::kAudioHead, out, n);
                buffer->SetLength(s.BufOffset + static_cast<DWORD>(qvstream::kAudioHead) + n);
                Queue(buffer.release());
            });
        // An encoder failure outweighs a failed allocation; E_OUTOFMEMORY shows only when the
        // encoding itself succeeded.
        return Failed(encoded) ? E_FAIL : result;
    }
    if (kind == qvstream::STREAM_KIND_VIDEO) {
        // Video samples are refused while m_reconfigure is set: during a reopen, after a stop, or
        // after a failed SetVideoParam.
        if (!m_param.bHasVideo || m_reconfigure)
            return E_UNEXPECTED;
        // A picture the rate control turns down is dropped and reported as 0.
        if (!m_rateCtrl.AcceptFrame())
            return 0;
        const DWORD size = std::max(s.VideoSampleSize, s.BufOffset + kMaxFrame);
        NSSBufferPtr buffer = CNSSBufferAllocator::Library().Get(size);
        if (!buffer) {
            WriteTraceLevel(TRACE_LEVEL_ERROR,
                            "CQVStreamMaker::WriteStreamSample Alloc Video mem Failed error=%d, size=%d\n", errno,
                            static_cast<int>(size));
            return E_OUTOFMEMORY;
        }
        BYTE* frame = buffer->GetBuffer() + s.BufOffset;
        DWORD outLength = 0;
        qvstream::VideoHead head;
        {
            std::lock_guard<std::mutex> lock(m_videoLock);
            // A frame that does not fit a buffer cannot go, but the encoder has made it its
            // reference: the picture is encoded again as a key frame, at coarser quantisers
            // in turn. Should none fit, the next picture is a key frame, so no receiver gets
            // a picture whose reference it never had.
            const DWORD room = kMaxFrame - static_cast<DWORD>(qvstream::kVideoHead);
            int encoded = 0;
            // Attempt 0 makes a key frame only if one is due; attempts 1 to 3 force a key frame
            // with floors 16, 24 and 31. The loop ends on an encoder failure, on a frame that
            // fits, or after attempt 3, so at most four encodes run.
            for (std::size_t attempt = 0;; ++attempt) {
                outLength = room;
                encoded = m_videoEncoder.Encode(data, length, frame + qvstream::kVideoHead, &outLength,
                                                m_keyDue || attempt > 0 ? TRUE : FALSE);
                if (encoded != 0 || outLength <= room || attempt == std::size(kRetryQuantisers))
                    break;
                WriteTraceLevel(TRACE_LEVEL_INFO,
                                "Picture of %u bytes over the %u a frame takes, encoded again as a key frame at "
                                "quantiser %d or coarser\n",
                                outLength, room, kRetryQuantisers[attempt]);
                m_videoEncoder.SetQuantiserFloor(kRetryQuantisers[attempt]);
            }
            m_videoEncoder.SetQuantiserFloor(0);
            // After a failed encode the next picture is forced to be a key frame; a successful one
            // clears that demand.
            m_keyDue = encoded == 0;
            if (encoded == 0) {
                WriteTraceLevel(TRACE_LEVEL_ERROR, "Encoder Video Failed --------------------- err=%d\n", errno);
                return E_FAIL;
            }
            // A result of 1 counts as a key frame. If m_keyCount was 4, it becomes 5 with
            // m_sinceKey 0, and the next two pictures carry 5 with 1 and then 2.
            if (encoded == 1) {
                ++m_keyCount;
                m_sinceKey = 0;
            } else {
                ++m_sinceKey;
            }
            head = qvstream::VideoHead{encoded == 1, m_version, m_keyCount, m_sinceKey, timeMs};
        }
        qvstream::WriteVideoHead(frame, head);
        buffer->SetLength(s.BufOffset + static_cast<DWORD>(qvstream::kVideoHead) + outLength);
        Queue(buffer.release());
        return S_OK;
    }
    return 1;
}

void CQVStreamMaker::ThreadProc()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_sendLock);
            // Waits for a stop or a queued buffer; the predicate also catches a buffer that was
            // queued before the wait began.
            m_queued.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        }
        // A stop ends the thread even while buffers are still queued; Close releases them.
        if (m_stop) {
            WriteTraceLevel(TRACE_LEVEL_DETAIL, "InternalSendMediaData () close msg \n");
            return;
        }
        InternalSendMediaData();
    }
}

void CQVStreamMaker::InternalSendMediaData()
{
    const StreamSettings& s = StreamConfig();
    while (!m_stop) {
        CNSSBuffer* raw = nullptr;
        std::size_t n = 0;
        {
            std::lock_guard<std::mutex> lock(m_sendLock);
            n = m_queue.size();
            if (n > 0) {
                raw = m_queue.front();
                m_queue.pop_front();
            }
        }
        if (n > 4)
            WriteTraceLevel(TRACE_LEVEL_DETAIL, "SSSSSSSSSSSSSSSSSSSSSSSSS Send buffer size =%zu \n", n);
        // The rate control hears the queue length, as it was before this pop and capped at
        // kSemaphoreMax, ahead of each send.
        m_rateCtrl.OnQueueLength(static_cast<DWORD>(std::min<std::size_t>(n, kSemaphoreMax)));
        if (raw == nullptr)
            return;
        // Takes back the ownership that Queue gave away, so the buffer is released when this pass
        // ends.
        NSSBufferPtr buffer(raw);
        BYTE* frame = buffer->GetBuffer() + s.BufOffset;
        const DWORD frameLength = buffer->GetLength() - s.BufOffset;
        const BYTE kind = frame[0];
        // The frame is cut into pieces no larger than the piece limit and numbered with
        // m_sequence. Each piece is sent first and then mirrored to the recording, which may put a
        // header copy in front of it.
        qvstream::CutFrame(frame, frameLength, m_sequence, PieceLimit(s.SendPackSize),
                           [&](const BYTE* piece, std::size_t length, bool first, bool last) {
                               m_param.pfnSend(kind, piece, static_cast<DWORD>(length), first, last,
                                               m_param.pSendOwner);
                               ForwardRecord(piece, static_cast<DWORD>(length));
                           });
        ++m_sequence;
        // The thread keeps draining only while more than two buffers were waiting; otherwise it
        // goes back through the wait, which returns at once if any remain. With 5 queued it loops
        // here; with 2 it returns.
        if (n <= 2)
            return;
    }
}

void CQVStreamMaker::StopThread()
{
    m_reconfigure = true;
    {
        // m_stop is set under the wait's lock so the waiting thread cannot miss it between its
        // check and its sleep.
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_stop = true;
    }
    m_queued.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

HRESULT CQVStreamMaker::Close()
{
    // The send thread uses pfnSend and the queue, so it is stopped before either of them is
    // cleared.
    StopThread();
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "close aaaaaaaaaaaaa\n");
    // Only a file stream has a player, and its encoders and parameter block are reset here. A raw
    // stream keeps its encoders and its block, except that the mode is set to 0 below.
    if (m_player) {
        m_player->CloseMedia(&m_play);
        WriteTraceLevel(TRACE_LEVEL_DETAIL, "close 11111\n");
        m_player.reset();
        m_filePlaying = false;
        m_audioEncoder.Close();
        {
            std::lock_guard<std::mutex> lock(m_videoLock);
            m_videoEncoder.Close();
        }
        {
            std::lock_guard<std::mutex> lock(m_headerLock);
            m_param = ST_STREAM_OPEN_PARAM{};
        }
        WriteTraceLevel(TRACE_LEVEL_DETAIL, "close 22222\n");
    }
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "close bbbbbbbbbbbbbbbb\n");
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        for (CNSSBuffer* b : m_queue)
            b->Release();
        m_queue.clear();
    }
    CNSSBufferAllocator::Library().Trim();
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "close ccccccccccccccccccccccccccc\n");
    {
        std::lock_guard<std::mutex> lock(m_headerLock);
        m_hasAudioFormat = m_hasVideoFormat = false;
        m_audioFormat = {};
        m_videoFormat = {};
        m_header.clear();
        m_param.dwMode = 0;
    }
    m_sequence = m_keyCount = m_sinceKey = m_audioCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        m_keyDue = false;
    }
    m_rateCtrl.Reset(StreamConfig().CapFrameNum);
    {
        // A header copy is due at once, so the next stream's recording gets one as soon as a
        // header exists.
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_lastHeaderCopy = 0;
        m_headerCopyDue = true;
    }
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "Close =======================================\n");
    return S_OK;
}

HRESULT CQVStreamMaker::SetVideoParam(DWORD bitrate, DWORD quality)
{
    // A zero bitrate or quality is refused. Values equal to the current ones return success
    // without touching the encoder.
    if (bitrate == 0 || quality == 0) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "SetVideoParam invalide param dwBitrate=%u, dwQuality=%u\n", bitrate,
                        quality);
        return E_FAIL;
    }
    if (bitrate == m_param.dwVideoBitrate && quality == m_param.wVideoQuality) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "SetVideoParam setSame dwBitrate=%u, dwQuality=%u \n", bitrate, quality);
        return S_OK;
    }
    // This is set before the new values are stored, so no video sample is encoded in between. On
    // failure it stays set, and video is refused until a later Open or SetVideoParam succeeds.
    m_reconfigure = true;
    m_param.dwVideoBitrate = bitrate;
    m_param.wVideoQuality = m_param.wVideoQuality2 = static_cast<WORD>(quality);
    bool ok = true;
    // The encoder is reopened only when the stream has video and a video codec in range; otherwise
    // the values are just stored and success is returned.
    if (m_param.bHasVideo && m_param.wVideoCodec <= 2) {
        ST_VIDEO_ENC_SETTINGS v;
        v.dwSubtype = m_param.wVideoCodec == 0 ? kFourCC_WMV1 : kFourCC_WMV2;
        v.dwColour = ColourOf(m_param.wBitCount, m_param.dwCompression);
        v.dwWidth = m_param.wWidth;
        v.dwHeight = m_param.wHeight;
        v.dFrameRate = m_param.wFrameRate > 0 ? m_param.wFrameRate : StreamConfig().CapFrameNum;
        v.dwBitrate = v.dwPeakBitrate = bitrate;
        v.dwKeyDistance = static_cast<DWORD>(m_param.wKeyInterval) * 1000;
        v.dwCrisp = quality;
        std::lock_guard<std::mutex> lock(m_videoLock);
        m_videoEncoder.Close();
        ok = m_videoEncoder.Open(&v) != FALSE;
        if (!ok)
            LogVideoRefusal(m_videoEncoder, v.dwColour);
    }
    if (!ok) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "SetVideoParam Bitrate=%u, dwQuality=%u\n Failed \n", bitrate, quality);
        return E_FAIL;
    }
    m_reconfigure = false;
    WriteTraceLevel(TRACE_LEVEL_INFO, "SetVideoParam Bitrate=%u, dwQuality=%u\n Successed \n", bitrate, quality);
    return S_OK;
}

BOOL CQVStreamMaker::MediaControl(ST_STREAM_MEDIA_STATE* state, DWORD code)
{
    // Without a playing file, a player and a state block there is nothing to control, and TRUE
    // comes back with nothing changed.
    if (!m_filePlaying || state == nullptr || !m_player)
        return TRUE;
    if (code > STREAM_CTRL_GET_BALANCE)
        return FALSE;
    // A read code lets the player refresh the play block and copies all of it back, whichever
    // field the code names.
    const bool read = code == STREAM_CTRL_GET_STATE || code == STREAM_CTRL_GET_POSITION ||
                      code == STREAM_CTRL_GET_VOLUME || code == STREAM_CTRL_GET_BALANCE;
    if (read) {
        m_player->Control(&m_play, code);
        state->dDuration = m_play.dDuration;
        state->dFrameRate = m_play.dFrameRate;
        state->bHasVideo = m_play.bHasVideo;
        state->bHasAudio = m_play.bHasAudio;
        state->wfxAudio = m_play.wfxAudio;
        state->bmiVideo = m_play.bmiVideo;
        state->nPlayState = m_play.nPlayState;
        state->dPosition = m_play.dPosition;
        state->nVolume = m_play.nVolume;
        state->nBalance = m_play.nBalance;
        return TRUE;
    }
    // A write code copies every settable field from the caller, not only the one the code names,
    // so the caller must pass current values for the others. The volume goes in with its sign
    // turned, so 20 becomes -20.
    m_play.dPosition = state->dPosition;
    m_play.nBalance = state->nBalance;
    m_play.nVolume = -state->nVolume;
    m_play.nPlayState = state->nPlayState;
    // The play thread reads these without a lock: written only when the caller changes them.
    if (m_play.pVideoWnd != state->pVideoWnd)
        m_play.pVideoWnd = state->pVideoWnd;
    m_play.rcVideo = state->rcVideo;
    if (m_play.pNotify != state->pNotify)
        m_play.pNotify = state->pNotify;
    m_player->Control(&m_play, code);
    return TRUE;
}
