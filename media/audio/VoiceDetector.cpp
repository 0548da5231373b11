#include "media/audio/VoiceDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/audio/AudioMath.h"
#include "media/audio/Dot.h"

namespace {

// All-pass coefficients of the band-splitting filters.
constexpr float kC51 = 21955.0f / 32768.0f;
constexpr float kC52 = 6390.0f / 32768.0f;
constexpr float kC3 = 13363.0f / 32768.0f;

// Subband levels are mean magnitudes of the filter-bank signal; the coder's integer
// level constants are divided by this scale to match.
constexpr float kLevelScale = 96.0f;

// Noise estimate: adaptation speeds (fraction of the difference per frame).
constexpr float kAlphaUp1 = 0.02f;
constexpr float kAlphaDown1 = 1.0f - 0.936f;
constexpr float kAlphaUp2 = 0.02f;
constexpr float kAlphaDown2 = 1.0f - 0.943f;
constexpr float kAlpha3 = 1.0f - 0.95f;
constexpr float kAlpha4 = 1.0f - 0.9f;
constexpr float kAlpha5 = 1.0f - 0.5f;
constexpr float kNoiseStep = 2.0f / kLevelScale;  // fixed creep of the estimate per frame
constexpr float kNoiseMin = 40.0f / kLevelScale;
constexpr float kNoiseMax = 20000.0f / kLevelScale;
constexpr float kNoiseInit = 150.0f / kLevelScale;

// Stationarity: a run of 20 stationary frames lets the noise estimate follow speech-like
// input; the levels are compared above a small floor.
constexpr int kStatCount = 20;
constexpr float kStatThrLevel = 184.0f / kLevelScale;
constexpr float kStatThr = 1000.0f / 64.0f;

constexpr float kToneThr = 0.65f;

// Threshold on the mean squared subband SNR, lower in louder noise.
constexpr float kThrHigh = 7.0f;
constexpr float kThrLow = 2.0f;
constexpr float kNoiseLow = 4.0f * kNoiseInit;
constexpr float kNoiseHigh = 10.0f * kNoiseLow;
constexpr float kHangNoiseThr = 3000.0f / kLevelScale;

// In louder noise a shorter burst arms a longer hangover.
constexpr int kBurstLenHigh = 3, kHangLenHigh = 10;
constexpr int kBurstLenLow = 5, kHangLenLow = 4;

// Energies of this frame and the last together (sums of squares at 12.8 kHz): below
// kPowLow there is no speech, below kPowTone no tone holds the noise estimate back.
constexpr double kPowLow = 200000.0;
constexpr double kPowTone = 1000000.0;

// Subbands as (stride, offset) in the filter-bank buffer; width = 256 / stride samples.
struct Band {
    int stride, offset;
};
constexpr Band kBandsLayout[CVoiceDetector::kBands] = {
    {32, 0}, {32, 16}, {32, 8}, {32, 24},  // 0-800 Hz in 200 Hz bands
    {16, 4}, {16, 12}, {16, 2}, {16, 10},  // 800-2400 Hz in 400 Hz bands
    {8, 6},  {8, 1},   {8, 5},             // 2400-4800 Hz in 800 Hz bands
    {4, 3},                                // 4800-6400 Hz
};

inline void Filter5(float& in0, float& in1, float data[2])
{
    const float t0 = in0 - kC51 * data[0];
    const float out0 = data[0] + kC51 * t0;
    data[0] = t0;
    const float t1 = in1 - kC52 * data[1];
    const float out1 = data[1] + kC52 * t1;
    data[1] = t1;
    in0 = (out0 + out1) * 0.5f;
    in1 = (out0 - out1) * 0.5f;
}

inline void Filter3(float& in0, float& in1, float& data)
{
    const float t = in1 - kC3 * data;
    const float out = data + kC3 * t;
    data = t;
    const float a = in0;
    in0 = (a + out) * 0.5f;
    in1 = (a - out) * 0.5f;
}

}  // namespace

CVoiceDetector::CVoiceDetector() : m_decimator(12800.0 / 16000.0, 1)
{
    std::fill(std::begin(m_speech), std::end(m_speech), 0.0f);
    std::fill(std::begin(m_noise), std::end(m_noise), kNoiseInit);
    std::fill(std::begin(m_oldLevel), std::end(m_oldLevel), kNoiseInit);
    std::fill(std::begin(m_aveLevel), std::end(m_aveLevel), kNoiseInit);
}

void CVoiceDetector::FrontEnd(const short* pcm)
{
    m_decimator.do_resample(pcm, 320, m_decimated, kFrame);
    // The coder's 50 Hz high-pass at 12.8 kHz, then pre-emphasis by 0.68.
    constexpr double b0 = 4053.0 / 4096.0, b1 = -8106.0 / 4096.0, b2 = 4053.0 / 4096.0;
    constexpr double a1 = 16211.0 / 8192.0, a2 = -8021.0 / 8192.0;
    std::memmove(m_speech, m_speech + kFrame, sizeof(float) * kPitchMax);
    float* cur = m_speech + kPitchMax;
    for (int i = 0; i < kFrame; ++i) {
        const double x = m_decimated[i];
        const double y = b0 * x + b1 * m_hpX1 + b2 * m_hpX2 + a1 * m_hpY1 + a2 * m_hpY2;
        m_hpX2 = m_hpX1;
        m_hpX1 = x;
        m_hpY2 = m_hpY1;
        m_hpY1 = y;
        const float e = static_cast<float>(y) - 0.68f * m_preMem;
        m_preMem = static_cast<float>(y);
        cur[i] = e;
    }
}

void CVoiceDetector::FilterBank(float levels[kBands])
{
    float* t = m_bank;
    const float* cur = m_speech + kPitchMax;
    for (int i = 0; i < kFrame; ++i)
        t[i] = cur[i] * 0.25f;
    for (int i = 0; i < kFrame / 2; ++i)
        Filter5(t[2 * i], t[2 * i + 1], m_alloc5[0]);
    for (int i = 0; i < kFrame / 4; ++i) {
        Filter5(t[4 * i], t[4 * i + 2], m_alloc5[1]);
        Filter5(t[4 * i + 1], t[4 * i + 3], m_alloc5[2]);
    }
    for (int i = 0; i < kFrame / 8; ++i) {
        Filter5(t[8 * i], t[8 * i + 4], m_alloc5[3]);
        Filter5(t[8 * i + 2], t[8 * i + 6], m_alloc5[4]);
        Filter3(t[8 * i + 1], t[8 * i + 5], m_alloc3[0]);
    }
    for (int i = 0; i < kFrame / 16; ++i) {
        Filter3(t[16 * i], t[16 * i + 8], m_alloc3[1]);
        Filter3(t[16 * i + 4], t[16 * i + 12], m_alloc3[2]);
        Filter3(t[16 * i + 2], t[16 * i + 10], m_alloc3[3]);
    }
    for (int i = 0; i < kFrame / 32; ++i) {
        Filter3(t[32 * i], t[32 * i + 16], m_alloc3[4]);
        Filter3(t[32 * i + 8], t[32 * i + 24], m_alloc3[5]);
    }
    // Each level spans the whole frame and the last quarter of the previous one, as the
    // coder's look-ahead aligns it; mean magnitude per sample of one frame.
    for (int b = 0; b < kBands; ++b) {
        const int stride = kBandsLayout[b].stride, offset = kBandsLayout[b].offset;
        const int count = kFrame / stride, head = count - count / 4;
        float headSum = 0.0f, tailSum = 0.0f;
        for (int i = 0; i < head; ++i)
            headSum += std::fabs(t[stride * i + offset]);
        for (int i = head; i < count; ++i)
            tailSum += std::fabs(t[stride * i + offset]);
        levels[b] = (m_subLevel[b] + headSum + tailSum) / count;
        m_subLevel[b] = tailSum;
    }
}

namespace {

constexpr int kPitchMin = 34;

// The best normalised correlation of x with itself kPitchMin to kMax samples back; prefix
// holds the running sum of squares from kMax samples before x.
[[gnu::always_inline]] inline double BestPitch(const float* x, int count, int kMax, const double* prefix, double e0)
{
    double best = 0.0;
    for (int lag = kPitchMin; lag <= kMax; ++lag) {
        const float c = qv::audio::Dot(x, x - lag, count);
        const double e1 = prefix[kMax - lag + count] - prefix[kMax - lag];
        if (c > 0.0f && e1 > 0.0)
            best = std::max(best, c / std::sqrt(e0 * e1));
    }
    return best;
}

double BestPitchPlain(const float* x, int count, int maxLag, const double* prefix, double e0)
{
    return BestPitch(x, count, maxLag, prefix, e0);
}

[[gnu::target("avx2")]] double BestPitchAvx2(const float* x, int count, int maxLag, const double* prefix, double e0)
{
    return BestPitch(x, count, maxLag, prefix, e0);
}

}  // namespace

float CVoiceDetector::PitchGain(int from, int count) const
{
    // Open-loop pitch gain: the best normalised correlation over the coder's lag range.
    const float* x = m_speech + kPitchMax + from;
    const float* base = x - kPitchMax;
    // Running sum of squares over the lagged window and the current segment.
    double prefix[kPitchMax + kFrame + 1];
    const int total = kPitchMax + count;
    prefix[0] = 0.0;
    for (int i = 0; i < total; ++i)
        prefix[i + 1] = prefix[i] + double(base[i]) * base[i];
    const double e0 = prefix[total] - prefix[kPitchMax];
    if (e0 <= 0.0)
        return 0.0f;
    return static_cast<float>((qv::audio::HasAvx2() ? BestPitchAvx2 : BestPitchPlain)(x, count, kPitchMax, prefix, e0));
}

void CVoiceDetector::UpdateStationarity(const float levels[kBands])
{
    if ((m_toneReg & 0x7c00) == 0x7c00) {
        m_statCount = kStatCount;
    } else if ((m_vadReg & 0x7f80) == 0) {
        // Eight quiet decisions in a row: start counting afresh.
        m_statCount = kStatCount;
    } else {
        float ratio = 0.0f;
        for (int b = 0; b < kBands; ++b) {
            const float a = std::max(levels[b], kStatThrLevel);
            const float c = std::max(m_aveLevel[b], kStatThrLevel);
            ratio += a > c ? a / c : c / a;
        }
        if (ratio > kStatThr)
            m_statCount = kStatCount;
        else if ((m_vadReg & 0x4000) != 0 && m_statCount > 0)
            --m_statCount;
    }
    float alpha = kAlpha4;
    if (m_statCount == kStatCount)
        alpha = 1.0f;
    else if ((m_vadReg & 0x4000) == 0)
        alpha = kAlpha5;
    for (int b = 0; b < kBands; ++b)
        m_aveLevel[b] += alpha * (levels[b] - m_aveLevel[b]);
}

void CVoiceDetector::UpdateNoise(const float levels[kBands])
{
    UpdateStationarity(levels);
    float up, down, add = kNoiseStep;
    if ((m_vadReg & 0x7800) == 0 && (m_toneReg & 0x7800) == 0) {
        up = kAlphaUp1;
        down = kAlphaDown1;
    } else if (m_statCount == 0) {
        up = kAlphaUp2;
        down = kAlphaDown2;
    } else {
        up = 0.0f;
        down = kAlpha3;
        add = 0.0f;
    }
    for (int b = 0; b < kBands; ++b) {
        const float d = m_oldLevel[b] - m_noise[b];
        if (d < 0.0f)
            m_noise[b] = std::max(m_noise[b] - kNoiseStep + down * d, kNoiseMin);
        else
            m_noise[b] = std::min(m_noise[b] + add + up * d, kNoiseMax);
        m_oldLevel[b] = levels[b];
    }
}

int CVoiceDetector::Decide(const float levels[kBands], double power)
{
    float snr = 0.0f, noise = 0.0f;
    for (int b = 0; b < kBands; ++b) {
        const float r = levels[b] / m_noise[b];
        snr += r * r;
        noise += m_noise[b];
    }
    const float snrMean = snr / kBands;
    // Between the two noise levels the threshold falls linearly in log noise.
    const float pos = std::clamp(std::log(noise / kNoiseLow) / std::log(kNoiseHigh / kNoiseLow), 0.0f, 1.0f);
    const float threshold = kThrHigh + (kThrLow - kThrHigh) * pos;

    m_vadReg >>= 1;
    if (snrMean > threshold)
        m_vadReg |= 0x4000;

    int burstLen = kBurstLenLow, hangLen = kHangLenLow;
    if (noise > kHangNoiseThr) {
        burstLen = kBurstLenHigh;
        hangLen = kHangLenHigh;
    }
    if (power < kPowLow) {
        m_vadReg &= ~0x4000;
        m_burstCount = 0;
        m_hangCount = 0;
        return 0;
    }
    if (m_vadReg & 0x4000) {
        if (++m_burstCount >= burstLen)
            m_hangCount = hangLen;
        return 1;
    }
    m_burstCount = 0;
    if (m_hangCount > 0) {
        --m_hangCount;
        return 1;
    }
    return 0;
}

int CVoiceDetector::Detect(const short* pcm, int samples)
{
    if (pcm == nullptr || samples != 320)
        return -1;
    FrontEnd(pcm);
    float levels[kBands];
    FilterBank(levels);
    // The coder runs its open-loop pitch search twice per frame.
    for (int half = 0; half < 2; ++half) {
        m_toneReg >>= 1;
        if (PitchGain(half * kFrame / 2, kFrame / 2) > kToneThr)
            m_toneReg |= 0x4000;
    }
    double power = 0.0;
    const float* cur = m_speech + kPitchMax;
    for (int i = 0; i < kFrame; ++i)
        power += double(cur[i]) * cur[i];
    const double powerSum = power + m_prevPower;
    m_prevPower = power;
    if (powerSum < kPowTone)
        m_toneReg &= 0x1fff;
    const int flag = Decide(levels, powerSum);
    UpdateNoise(levels);
    return flag;
}
