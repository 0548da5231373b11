/*
 * Encodes captured frames for sending, with every step behind one lock. Process may drop silence,
 * then encodes with the current codec. When FEC is on, it collects several encoded frames into one
 * group, which the FEC encoder turns into a data symbol followed by as much parity as fits.
 * SetCodec and SetFecLevel both end in ConfigureFec, which sizes the group from the codec's
 * encoded frame size. OnReport gathers receiver loss figures in windows of about five seconds, and
 * Adapt moves the FEC level through the rows of kFecTable.
 */
#include "media/audio/AudioProcesser.h"

#include <algorithm>
#include <cstring>

#include "common/TraceLog.h"
#include "media/codecs/AudioCodecFactory.h"

namespace {
constexpr int kSendFlag = 1;
}  // namespace

const AUDIO_FEC_LEVEL CAudioProcesser::kFecTable[kFecLevels] = {
    {0, 0, 0, "Not FEC"},     {1, 6, 12, "1X 6 +  6"},  {2, 6, 12, "2X 6 +  6"},  {2, 8, 24, "2X 8 + 16"},
    {2, 12, 24, "2X 12+ 12"}, {2, 16, 48, "2X 16+ 32"}, {3, 32, 64, "3X 32+ 32"},
};

// Without a clock the default one is used, so m_clock is never null.
CAudioProcesser::CAudioProcesser(qv::IClock* clock) : m_clock(clock ? clock : &qv::DefaultClock()) {}

CAudioProcesser::~CAudioProcesser() = default;

BYTE CAudioProcesser::CodecId()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_codecId;
}

BYTE CAudioProcesser::FecLevel()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_fecLevel;
}

bool CAudioProcesser::SilenceSuppression()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_silenceOn;
}

bool CAudioProcesser::AdaptiveFec()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_adaptive;
}

bool CAudioProcesser::FecActive()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_fec != nullptr;
}

bool CAudioProcesser::SilentNow()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_silentNow;
}

void CAudioProcesser::SetSilenceSuppression(bool on)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    m_silenceOn = on;
}

void CAudioProcesser::SetAdaptiveFec(bool on)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    m_adaptive = on;
}

bool CAudioProcesser::SetCodec(BYTE id)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    if (id == m_codecId && m_codec)
        return true;
    // The old codec is dropped first, so a failed switch leaves none and Process refuses frames
    // until a codec is set.
    m_codec.reset();
    m_codecId = 0;
    m_encodedSize = 0;
    auto codec = CreateAudioCodec(id, kSendFlag);
    if (!codec)
        return false;
    m_codec = std::move(codec);
    m_encodedSize = m_codec->EncodedFrameSize();
    // The FEC group size depends on the new codec's frame size, so the current k, n and frames are
    // applied again; if that fails, the codec is dropped too.
    if (!ConfigureFec(m_k, m_n, m_frames)) {
        m_codec.reset();
        m_encodedSize = 0;
        return false;
    }
    m_codecId = id;
    return true;
}

bool CAudioProcesser::SetFecLevel(BYTE level)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    if (level == m_fecLevel)
        return true;
    if (level >= kFecLevels)
        return false;
    m_fecLevel = level;
    const auto& row = kFecTable[level];
    return ConfigureFec(row.k, row.n, row.framesPerGroup);
}

bool CAudioProcesser::ConfigureFec(int k, int n, int frames)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    // k must be 0..32, n between k and 64, and frames at most five; k or n of 0 switches FEC off.
    if (k < 0 || k > 32 || n < k || n > 64 || frames < 0 || frames > 5)
        return false;
    m_fec.reset();
    m_group.clear();
    m_k = k;
    m_n = n;
    m_frames = frames;
    m_collected = 0;
    // Three frames of 20 encoded bytes make a 60-byte group. A group must be 1..512 bytes; outside
    // that range FEC stays off while the new k, n and frames are kept.
    m_groupBytes = frames * m_encodedSize;
    if (k == 0 || n == 0)
        return true;
    if (m_groupBytes < 1 || m_groupBytes > 512)
        return false;
    m_fec = CFecKitEncoder::Create(n, k, m_groupBytes);
    if (!m_fec)
        return false;
    m_group.assign(static_cast<std::size_t>(m_groupBytes), 0);
    m_symbol.assign(static_cast<std::size_t>(m_fec->SymbolLength()), 0);
    return true;
}

int CAudioProcesser::Process(const ST_AUDIO_FRAME* in, ST_AUDIO_FRAME* out)
{
    if (in == nullptr || out == nullptr)
        return 0;
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    m_silentNow = false;
    if (!m_codec) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CAudioProcesser::Process> m_pAudioCodec uninitialize!");
        out->length = 0;
        return 0;
    }
    const short* pcm = reinterpret_cast<const short*>(in->data);
    const int pcmBytes = in->data ? static_cast<int>(in->length) : 0;
    if (m_silenceOn) {
        const int speech = m_vad.Detect(pcm, pcmBytes / 2);
        if (speech != 0) {
            m_nonSpeech = 0;
        } else if (m_nonSpeech < kHangoverFrames) {
            ++m_nonSpeech;
        } else {
            m_silentNow = true;
        }
    }
    if (m_silentNow) {
        out->length = 0;
        // Silence is not an error: Process returns 1 with an empty packet, and the sequence number
        // does not move.
        return 1;
    }
    const DWORD capacity = out->data ? out->length : 0;
    auto fill = [&](DWORD length, DWORD fecFrames) {
        out->length = length;
        // Sequence numbers advance only for packets actually produced, so silent, empty and
        // collecting calls leave no gaps.
        out->sequence = m_sequence++;
        out->sourceId = 0;
        out->timeMs = in->timeMs;
        out->codecId = m_codecId;
        out->fecFrames = fecFrames;
    };

    if (!m_fec) {
        const int n = m_codec->Encode(pcm, pcmBytes, out->data, static_cast<int>(capacity));
        if (n < 0 || static_cast<DWORD>(n) > capacity) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "<CAudioProcesser::Process>输出缓冲区太小\r\n");
            out->length = 0;
            return 0;
        }
        if (n > 0)
            fill(static_cast<DWORD>(n), 0);
        else
            out->length = 0;
        return 1;
    }

    // Frames are encoded side by side into m_group. With three frames per group, the first two
    // calls return 1 with length 0 and the third sends.
    const int offset = m_collected * m_encodedSize;
    const int n = m_codec->Encode(pcm, pcmBytes, m_group.data() + offset, m_groupBytes - offset);
    if (n < 0 || n > m_groupBytes - offset) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CAudioProcesser::Process> out of buffer\r\n");
        out->length = 0;
        return 0;
    }
    out->length = 0;
    if (n == 0)
        return 1;
    if (++m_collected < m_frames)
        return 1;
    m_collected = 0;
    m_fec->Encode(m_group.data(), m_groupBytes, m_symbol.data());
    const DWORD symbolLength = static_cast<DWORD>(m_fec->SymbolLength());
    if (symbolLength > capacity) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CAudioProcesser::Process>超过FEC缓冲区的大小\r\n");
        return 0;
    }
    // The data always goes; parity follows as far as it fits, and what does not fit
    // stays with the encoder for the next packets of the block.
    std::memcpy(out->data, m_symbol.data(), symbolLength);
    DWORD written = symbolLength;
    // With room for three symbols, a packet holds the data symbol and at most two parity symbols.
    while (written + symbolLength <= capacity && m_fec->TakeParity(out->data + written))
        written += symbolLength;
    fill(written, static_cast<DWORD>(m_frames));
    return 1;
}

void CAudioProcesser::OnReport(const BYTE* block)
{
    if (block == nullptr)
        return;
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    if (!m_adaptive)
        return;
    // Byte 24 of the report feeds the loss histogram and byte 25 the run histogram; values above
    // 49 are counted in bin 49.
    ++m_lossHistogram[std::min<int>(block[24], 49)];
    ++m_runHistogram[std::min<int>(block[25], 49)];
    ++m_reports;
    const DWORD now = m_clock->TickMs();
    // The first report adapts at once; after that, a window closes at the first report more than
    // 5000 ms after it began.
    if (!m_windowStarted || qv::TickDiff(now, m_windowStart) > 5000) {
        Adapt();
        std::memset(m_lossHistogram, 0, sizeof m_lossHistogram);
        std::memset(m_runHistogram, 0, sizeof m_runHistogram);
        m_reports = 0;
        m_windowStart = now;
        m_windowStarted = true;
    }
}

void CAudioProcesser::Adapt()
{
    // The loss that at least 10 % of the window's reports saw; compared in whole
    // numbers so that a window of a few reports is not read as 0 %.
    int lossFigure = 0;
    int sum = 0;
    for (int i = 49; i >= 0; --i) {
        sum += m_lossHistogram[i];
        // Scanning from the top, the first bin where the reports at or above it reach a tenth of
        // the window wins. 20 reports with two at 8 give 8, and 3 reports with one at 6 give 6.
        if (sum * 10 >= m_reports && sum > 0) {
            lossFigure = i;
            break;
        }
    }
    if (lossFigure >= 5) {
        if (m_calm > 0)
            m_calm = 0;
        // m_chooseFecState counts heavy windows (loss 5 or more) and keeps a running average of
        // their loss. Moderate loss only resets the calm count, and more than five calm windows
        // take one heavy window back.
        if (m_chooseFecState >= 1) {
            m_avgLostPercent = (lossFigure + m_avgLostPercent) / 2;
            ++m_chooseFecState;
        } else {
            m_avgLostPercent = lossFigure;
            m_chooseFecState = 1;
        }
    } else if (lossFigure >= 2) {
        m_calm = 0;
    } else {
        ++m_calm;
        if (m_calm > 5 && m_chooseFecState > 0) {
            --m_chooseFecState;
            m_calm = 0;
        }
    }
    int level = m_fecLevel;
    // Once heavy windows bring the state above 2, the level rises by two when the average loss is
    // over 20 and the level is below 4, so 3 can go to 5. From level 5 up, Adapt returns without
    // changing anything, its counts included.
    if (m_chooseFecState > 2) {
        if (level >= 5) {
            WriteTraceLevel(TRACE_LEVEL_INFO,
                            "FEC 已经到了可以自动调的最大值了 m_nChooseLost = %d FecType=%d FecCount = %d \n",
                            m_avgLostPercent, level, kFecLevels);
            return;
        }
        level += (m_avgLostPercent > 20 && level < 4) ? 2 : 1;
        WriteTraceLevel(TRACE_LEVEL_INFO, "Set FEC bigger ChooseFecState:%d FecType=%d AvgLostPercent=%d\r\n",
                        m_chooseFecState, level, m_avgLostPercent);
        m_chooseFecState = 0;
        m_avgLostPercent = 0;
    }
    // Calm only keeps growing while m_chooseFecState is 0, since above that it is reset every six
    // calm windows. After more than 30 calm windows the level drops by one, but not below 1.
    if (m_calm > 30) {
        if (level > 1) {
            --level;
            WriteTraceLevel(TRACE_LEVEL_INFO, "Set FEC lesser ChooseFecState:%d FecType=%d \r\n", m_chooseFecState,
                            level);
        }
        m_calm = 0;
    }
    SetFecLevel(static_cast<BYTE>(level));
}
