#include "media/audio/AudioSource.h"

#include <algorithm>
#include <cstring>

#include "common/TraceLog.h"
#include "media/codecs/AudioCodecFactory.h"
#include "media/fec/FecSymbolHeader.h"
#include "media/packets/ByteOrder.h"

namespace {

// Receive-side flag of the codec factory.
constexpr int kReceiveFlag = 16;
// Packets whose sequence numbers lie within this distance are ordered directly;
// beyond it the sequence is taken to have wrapped.
constexpr int kOrderWindow = 2 * AudioSource::kPoolSize;
// Bound of the waiting time kept (bytes of output), far beyond any gap that is concealed.
constexpr int kMaxStallBytes = 1 << 24;

inline void AddSaturated(BYTE& counter, int amount)
{
    counter = static_cast<BYTE>(std::min(255, counter + std::max(0, amount)));
}

// Signed distance from b to a on the 16-bit sequence circle.
inline int SeqDiff(WORD a, WORD b)
{
    return static_cast<short>(static_cast<WORD>(a - b));
}

}  // namespace

AudioSource::AudioSource(qv::IClock* clock)
    : m_clock(clock ? clock : &qv::DefaultClock()), m_packets(kPoolSize), m_pcm(kPcmBytes, 0)
{
    for (auto& p : m_packets)
        m_free.push_back(&p);
}

AudioSource::~AudioSource() = default;

void AudioSource::SetOutputFormat(const WAVEFORMATEX& format)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    m_format = format;
}

int AudioSource::BusyCount()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return static_cast<int>(m_busy.size());
}

int AudioSource::ReadyGroups()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_fec ? m_fec->ReadyCount() : 0;
}

int AudioSource::Threshold()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_threshold;
}

bool AudioSource::Playing()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_playing;
}

void AudioSource::Reset()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    ResetLocked();
}

void AudioSource::ResetLocked()
{
    m_codec.reset();
    m_fec.reset();
    m_converter.reset();
    m_codecId = 255;
    m_fecFrames = 0;
}

void AudioSource::DropOldest(int count)
{
    // Dropped to cut the delay or to make room: the time they would have taken is not
    // played out by the codec's concealment afterwards.
    for (int i = 0; i < count && !m_busy.empty(); ++i) {
        m_lastDecoded = m_busy.front()->sequence;
        m_decodedAny = true;
        m_free.push_back(m_busy.front());
        m_busy.pop_front();
    }
}

bool AudioSource::SetupStream(const ST_AUDIO_FRAME* frame)
{
    DropOldest(static_cast<int>(m_busy.size()));
    ResetLocked();
    m_pcmFill = 0;
    m_playing = false;
    if (frame->codecId > 255 || frame->fecFrames > 7)
        return false;
    m_codec = CreateAudioCodec(static_cast<BYTE>(frame->codecId), kReceiveFlag);
    if (!m_codec)
        return false;
    m_codecRate = m_codec->SampleRate();
    if (m_codecRate > 0 && static_cast<DWORD>(m_codecRate) != m_format.nSamplesPerSec)
        m_converter = std::make_unique<CResampler>(double(m_format.nSamplesPerSec) / m_codecRate, 1);
    m_fecFrames = static_cast<int>(frame->fecFrames);
    if (m_fecFrames > 0) {
        m_groupDurationMs = static_cast<DWORD>(m_fecFrames) * 20;
        m_fecPacketLength = m_fecFrames * m_codec->EncodedFrameSize() + 4;
        m_fecGroup.assign(static_cast<std::size_t>(m_fecPacketLength), 0);
        m_fecK = m_fecN = 0;
        m_fecReady = 0;
    }
    m_codecId = static_cast<BYTE>(frame->codecId);

    const DWORD now = m_clock->TickMs();
    // The stream's first packet arrives in order after this baseline, and is played.
    m_lastReceived = static_cast<WORD>(frame->sequence - 1);
    m_thresholdTime = now;
    m_depthTime = now;
    m_rotateTime = now;
    m_deepChecks = 0;
    m_lastDecoded = 0;
    m_decodedAny = false;
    EndStall();
    for (auto& r : m_records)
        r = Record{};
    m_recordIndex = 0;
    m_lastGroup = 0;
    m_haveGroup = false;
    return true;
}

int AudioSource::Insert(const ST_AUDIO_FRAME* frame)
{
    if (frame == nullptr || (frame->length > 0 && frame->data == nullptr))
        return 0;
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    if (frame->codecId != m_codecId || static_cast<int>(frame->fecFrames) != m_fecFrames || !m_codec) {
        if (!SetupStream(frame))
            return 0;
    }
    if (!TrackArrival(static_cast<WORD>(frame->sequence)))
        return 0;
    if (m_fecFrames == 0)
        return Queue(frame->data, frame->length, static_cast<WORD>(frame->sequence));
    if (frame->length < static_cast<DWORD>(m_fecPacketLength) || m_fecPacketLength > kFecPacketBytes)
        return 0;
    InsertFec(frame->data, frame->length);
    return 1;
}

bool AudioSource::TrackArrival(WORD s)
{
    const WORD r = m_lastReceived;
    if (s == r)
        return false;
    const int d = SeqDiff(s, r) - 1;
    Record& rec = Current();
    if (d < 0) {
        const int late = SeqDiff(r, s);
        m_maxReorder = std::max(m_maxReorder, late);
        WriteTraceLevel(TRACE_LEVEL_INFO, "Received Jiltter AudioPacket = %d,CurSeqnumber = %u,LastSeqnumber = %u\n",
                        late, static_cast<unsigned>(s), static_cast<unsigned>(r));
        if (rec.lost > 0)
            --rec.lost;
    } else if (d > 0) {
        AddSaturated(rec.lost, d);
        rec.longestLoss = static_cast<BYTE>(std::max<int>(rec.longestLoss, std::min(d, 255)));
        WriteTraceLevel(TRACE_LEVEL_INFO, "\nNET Recv Lost %d oldSeq = %2d ,newSeq = %2d", d, static_cast<int>(r),
                        static_cast<int>(s));
    }
    m_lastReceived = s;
    AddSaturated(rec.received, 1);

    const DWORD now = m_clock->TickMs();
    if (qv::TickDiff(now, m_thresholdTime) > 4999) {
        m_threshold = std::clamp(m_maxReorder * 5 / 2, 5, 50);
        m_maxReorder = 0;
        m_thresholdTime = now;
    }
    if (qv::TickDiff(now, m_depthTime) > 5000) {
        CheckDepth(now);
        m_depthTime = now;
    }
    return true;
}

void AudioSource::CheckDepth(DWORD)
{
    int h = 65535;
    for (const auto& r : m_records)
        if (r.received > 0)
            h = std::min<int>(h, r.minBuffered);
    const bool deep = h > 10 && (m_fecFrames == 0 || h > m_fecN);
    if (!deep) {
        m_deepChecks = 0;
        return;
    }
    if (++m_deepChecks <= 5)
        return;
    int dropped = 0;
    if (m_fecFrames == 0) {
        if (h < static_cast<int>(m_busy.size())) {
            dropped = static_cast<int>(m_busy.size()) - 5;
            DropOldest(dropped);
        }
    } else if (m_fec) {
        // The groups taken out count as played, not as lost: they are neither concealed
        // nor reported.
        auto skip = [&] {
            DWORD number = 0;
            if (!m_fec->GetGroup(nullptr, &number))
                return;
            m_lastGroup = number;
            m_haveGroup = true;
            ++dropped;
        };
        skip();
        if (m_fec->ReadyCount() > h) {
            for (int i = 0; i < h && m_fec->ReadyCount() >= 6; ++i)
                skip();
        }
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "\r\n clear play buf : %d", dropped);
    m_deepChecks = 0;
}

int AudioSource::Queue(const BYTE* data, DWORD length, WORD sequence)
{
    // A packet at or before the one last played arrives too late to be of use.
    if (m_decodedAny && SeqDiff(sequence, m_lastDecoded) <= 0)
        return 0;
    if (m_free.empty()) {
        const int drop = static_cast<int>(m_busy.size()) / 4;
        WriteTraceLevel(TRACE_LEVEL_INFO, "\n AudioSource::Insert Clear busyBuffer %d", drop);
        DropOldest(drop);
        if (m_free.empty())
            return 0;
    }
    auto pos = m_busy.begin();
    for (; pos != m_busy.end(); ++pos) {
        const int diff = SeqDiff((*pos)->sequence, sequence);
        if (diff == 0)
            return 0;  // already queued
        if (diff > 0 && diff < kOrderWindow)
            break;
        if (diff < -kOrderWindow)
            break;  // the sequence wrapped: the queued one is later
    }
    Packet* p = m_free.back();
    m_free.pop_back();
    if (p->payload.size() < length)
        p->payload.resize(length);
    if (length > 0)
        std::memcpy(p->payload.data(), data, length);
    p->length = length;
    p->sequence = sequence;
    m_busy.insert(pos, p);
    if (!m_playing && static_cast<int>(m_busy.size()) * 100 / kPoolSize >= m_threshold)
        m_playing = true;
    return 1;
}

void AudioSource::InsertFec(const BYTE* data, DWORD length)
{
    const int piece = m_fecPacketLength;
    const int pieces = static_cast<int>(length / static_cast<DWORD>(piece));
    // Parity (the pieces after the first) belongs to the previous code block: it goes
    // in before this packet's data.
    for (int i = 1; i <= pieces; ++i) {
        const BYTE* p = data + static_cast<std::size_t>(i % pieces) * piece;
        FecSymbolHeader h;
        if (!h.Read(p))
            continue;
        const int n = h.k + h.m;
        if (!m_fec || m_fecK != h.k || m_fecN != n) {
            m_fec = std::make_unique<CAudioFecDecoder>(h.k, h.m, piece - 4);
            m_fecK = h.k;
            m_fecN = n;
        }
        m_fec->AddSymbol(p, piece);
    }
}

int AudioSource::OutFrameBytes() const
{
    const int frameBytes = m_codec->PcmFrameSize();
    return m_converter ? static_cast<int>(static_cast<std::int64_t>(frameBytes / 2) * m_converter->UpFactor() /
                                          m_converter->DownFactor() * 2)
                       : frameBytes;
}

bool AudioSource::DecodeFrame(const BYTE* bits)
{
    const int frameBits = m_codec->EncodedFrameSize();
    const int frameBytes = m_codec->PcmFrameSize();
    const int outBytes = OutFrameBytes();
    if (outBytes <= 0 || m_pcmFill + outBytes > kPcmBytes)
        return false;
    short* target = reinterpret_cast<short*>(m_pcm.data() + m_pcmFill);
    short* decoded = target;
    if (m_converter) {
        m_decodeScratch.assign(static_cast<std::size_t>(frameBytes / 2), 0);
        decoded = m_decodeScratch.data();
    }
    if (bits) {
        // A frame that does not decode is silence, never what the buffer held before.
        if (m_codec->Decode(bits, frameBits, decoded, frameBytes) != frameBytes)
            std::memset(decoded, 0, frameBytes);
    } else if (m_codec->ConcealFrame(decoded, frameBytes) != frameBytes) {
        return false;
    }
    if (m_converter &&
        m_converter->do_resample(decoded, static_cast<std::uint32_t>(frameBytes / 2), target, outBytes / 2) == 0)
        std::memset(target, 0, outBytes);
    m_pcmFill += outBytes;
    return true;
}

void AudioSource::EndStall()
{
    m_stallBytes = 0;
    m_stallConcealed = 0;
}

DWORD AudioSource::TakePcm(BYTE* dst, DWORD bytes)
{
    const DWORD n = std::min<DWORD>(bytes, static_cast<DWORD>(m_pcmFill));
    std::memcpy(dst, m_pcm.data(), n);
    std::memmove(m_pcm.data(), m_pcm.data() + n, m_pcmFill - n);
    m_pcmFill -= static_cast<int>(n);
    return n;
}

void AudioSource::FillStalled(BYTE* dst, DWORD bytes)
{
    // The frame due now is lost or late: the codec's erasure rule plays in its place, as
    // it would for a gap, for as long as the rule has anything to play.
    DWORD done = 0;
    while (done < bytes) {
        if (m_pcmFill == 0) {
            if (m_stallConcealed >= kMaxConcealedFrames || !DecodeFrame(nullptr))
                break;
            ++m_stallConcealed;
            m_stallBytes = std::min(m_stallBytes + OutFrameBytes(), kMaxStallBytes);
            continue;
        }
        done += TakePcm(dst + done, bytes - done);
    }
    if (done < bytes) {
        std::memset(dst + done, 0, bytes - done);
        m_stallBytes = std::min(m_stallBytes + static_cast<int>(bytes - done), kMaxStallBytes);
    }
}

void AudioSource::DecodeInto(const BYTE* bits, int bytes)
{
    const int frameBits = m_codec->EncodedFrameSize();
    if (frameBits <= 0 || m_codec->PcmFrameSize() <= 0)
        return;
    const int frames = bytes / frameBits;
    for (int f = 0; f < frames; ++f) {
        if (!DecodeFrame(bits + f * frameBits)) {
            WriteTraceLevel(TRACE_LEVEL_INFO, "AudioSource: %d decoded frames do not fit, dropped\n", frames - f);
            return;
        }
    }
}

void AudioSource::ConcealFrames(int frames, int keepBytes)
{
    const int outBytes = OutFrameBytes();
    if (outBytes <= 0)
        return;
    // While the stream waited, the output already went on for the first lost frames
    // (with their concealment): only the rest are still to be played out.
    frames -= m_stallBytes / outBytes;
    if (frames <= 0)
        return;
    // A gap longer than that is an outage, not a loss to play out in place: it only gets
    // the repeated frame and the fade after it (the erasure rule is silent from then
    // on), so that it does not add to the delay. The frames that did arrive must fit.
    if (frames > kMaxConcealedFrames)
        frames = 2;
    frames = std::min(frames, (kPcmBytes - m_pcmFill - keepBytes) / outBytes);
    for (int f = 0; f < frames && DecodeFrame(nullptr); ++f) {
    }
}

bool AudioSource::DecodePacket()
{
    if (m_busy.empty())
        return false;
    Packet* p = m_busy.front();
    m_busy.pop_front();
    const bool empty = p->length == 0;
    if (!empty) {
        // Packets between the last one played and this one were lost or come too late
        // to be played: the codec conceals their frames.
        const int frameBits = m_codec->EncodedFrameSize();
        const int gap = m_decodedAny ? SeqDiff(p->sequence, m_lastDecoded) - 1 : 0;
        if (gap > 0 && frameBits > 0) {
            const int frames = static_cast<int>(p->length) / frameBits;
            ConcealFrames(gap * std::max(frames, 1), frames * OutFrameBytes());
        }
        m_lastDecoded = p->sequence;
        m_decodedAny = true;
        EndStall();
        DecodeInto(p->payload.data(), static_cast<int>(p->length));
    }
    m_free.push_back(p);
    Record& rec = Current();
    rec.minBuffered =
        static_cast<BYTE>(std::min<std::size_t>(rec.minBuffered, std::min<std::size_t>(m_busy.size(), 255)));
    return !empty;
}

bool AudioSource::DecodeGroup()
{
    if (!m_fec)
        return false;
    DWORD number = 0;
    if (!m_fec->GetGroup(m_fecGroup.data(), &number))
        return false;
    m_fecReady = m_fec->ReadyCount();
    const int groupBytes = m_fecPacketLength - 4;
    const int each = groupBytes / m_fecFrames;

    Record& rec = Current();
    int d = 0;
    if (m_haveGroup) {
        // Group numbers run modulo 65536 code blocks of k groups.
        const DWORD period = 65536u * static_cast<DWORD>(std::max(1, m_fecK));
        const DWORD ahead = (number + period - m_lastGroup) % period;
        d = ahead > 0 && ahead < period / 2 ? static_cast<int>(ahead) - 1 : 0;
    }
    // The frames of groups lost after FEC are concealed by the codec.
    if (d > 0 && m_codec->EncodedFrameSize() > 0) {
        const int frames = each / m_codec->EncodedFrameSize();
        ConcealFrames(d * m_fecFrames * std::max(frames, 1), m_fecFrames * frames * OutFrameBytes());
    }
    EndStall();
    for (int f = 0; f < m_fecFrames; ++f)
        DecodeInto(m_fecGroup.data() + f * each, each);

    if (d > 0) {
        AddSaturated(rec.fecLost, d);
        rec.longestFecLoss = static_cast<BYTE>(std::max<int>(rec.longestFecLoss, std::min(d, 255)));
        WriteTraceLevel(TRACE_LEVEL_INFO, "\nFEC Lost %2d oldSeq = %6d ,newSeq = %6d", d, static_cast<int>(m_lastGroup),
                        static_cast<int>(number));
    }
    rec.minBuffered = static_cast<BYTE>(std::min<int>(rec.minBuffered, std::min(m_fecReady, 255)));
    m_lastGroup = number;
    m_haveGroup = true;
    AddSaturated(rec.fecDecoded, 1);
    return true;
}

DWORD AudioSource::Read(short* out, DWORD bytes)
{
    if (out == nullptr)
        return 0;
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    bytes &= ~1u;
    BYTE* dst = reinterpret_cast<BYTE*>(out);
    // A stream's first start waits for a code block of groups and two more: the parity
    // of a block travels with the next block's first packet, so a lost group can only be
    // rebuilt that much later, and a shallower start would stall at the first loss.
    const bool fecStarting = m_fecFrames > 0 && !m_playing && !m_haveGroup;
    if (fecStarting && (!m_fec || m_fec->ReadyCount() < m_fecK + 2)) {
        std::memset(dst, 0, bytes);
        return bytes;
    }
    if (m_fecFrames > 0 && !m_playing && m_codec) {
        const int want = static_cast<int>(std::min<DWORD>(5 * bytes, kPcmBytes));
        while (m_pcmFill < want && DecodeGroup()) {
        }
        m_playing = true;
    }
    // Without a stream under way the output is plain silence, unscaled and unmetered.
    const bool running = m_codec && (m_playing || (m_fecFrames > 0 ? m_haveGroup : m_decodedAny));
    if (!running) {
        std::memset(dst, 0, bytes);
        return bytes;
    }
    DWORD copied = 0;
    while (m_playing && copied < bytes) {
        if (m_pcmFill == 0) {
            const bool more = m_fecFrames > 0 ? DecodeGroup() : DecodePacket();
            if (!more) {
                m_playing = false;
                WriteTraceLevel(TRACE_LEVEL_DETAIL, "Play Stop\n");
            }
            continue;
        }
        copied += TakePcm(dst + copied, bytes - copied);
    }
    if (copied < bytes)
        FillStalled(dst + copied, bytes - copied);
    if (m_volume != kUnityVolume) {
        for (DWORD i = 0; i < bytes / 2; ++i)
            out[i] = static_cast<short>(std::clamp(out[i] * m_volume / kUnityVolume, -32768, 32767));
    }
    if (m_metering && m_meter)
        m_meter->Add(out, bytes);
    const DWORD now = m_clock->TickMs();
    if (m_playing && qv::TickDiff(now, m_rotateTime) > 1000) {
        m_recordIndex = (m_recordIndex + 1) % 10;
        Record& rec = Current();
        rec = Record{};
        rec.minBuffered = static_cast<BYTE>(
            std::min(255, m_fecFrames == 0 ? static_cast<int>(m_busy.size()) : (m_fec ? m_fec->ReadyCount() : 0)));
        m_rotateTime = now;
    }
    return bytes;
}

int AudioSource::GetVolume()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_volume;
}

void AudioSource::SetVolume(int volume)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    m_volume = volume;
}

int AudioSource::GetLevel()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    if (!m_metering) {
        m_metering = true;
        m_meter = std::make_unique<CAudioLevel>(m_clock);
        m_meter->Start();
        return 0;
    }
    return m_meter->GetLevel();
}

int AudioSource::GetStats(BYTE* block)
{
    if (block == nullptr)
        return 0;
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    DWORD received = 0, lost = 0, decoded = 0, fecLost = 0;
    int run = 0, fecRun = 0;
    for (const auto& r : m_records) {
        if (r.received == 0 && r.fecDecoded == 0)
            continue;
        received += r.received;
        lost += r.lost;
        decoded += r.fecDecoded;
        fecLost += r.fecLost;
        run = std::max<int>(run, r.longestLoss);
        fecRun = std::max<int>(fecRun, r.longestFecLoss);
    }
    if (received == 0)
        return 0;
    std::memset(block, 0, kReportBytes);
    PutLe32(block + 16, m_lastReceived);
    PutLe32(block + 20, static_cast<DWORD>(m_busy.size()));
    if (m_fecFrames > 0) {
        block[24] = static_cast<BYTE>(decoded == 0 ? 0 : fecLost * 100 / (fecLost + decoded));
        block[25] = static_cast<BYTE>(fecRun);
    } else {
        block[24] = static_cast<BYTE>(lost * 100 / (received + lost));
        block[25] = static_cast<BYTE>(run);
    }
    return 1;
}
