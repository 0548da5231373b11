/*
 * Runs 16-bit far and near blocks, scaled to float, through a far-end ring buffer, two high-pass
 * filters and the subband filter. Before each block a delay tracker is consulted, but only once a
 * hold-off count has run out. It then either requests a frame drop or sets an extra far delay,
 * which is read from further back in the ring.
 */
#include "media/audio/EchoCanceller.h"

#include <algorithm>
#include <cmath>

#include "media/audio/AudioMath.h"

bool CEchoCanceller::Init(int rate, float blockMs, int tailMs)
{
    if (rate != 8000 && rate != 16000)
        return false;
    if (!(blockMs >= 0.5f && blockMs <= 10.0f))
        return false;
    const double samples = rate * static_cast<double>(blockMs) / 1000.0;
    // The block must hold a whole number of samples: 2 ms at 16 kHz gives 32.
    if (std::fabs(samples - std::round(samples)) > 1e-6)
        return false;
    tailMs = std::clamp(tailMs, 32, 256);
    m_rate = rate;
    m_blockMs = blockMs;
    m_blockSamples = static_cast<int>(std::lround(samples));
    m_filterLength = static_cast<int>(std::lround(rate * tailMs / 1000.0));
    m_filter = std::make_unique<CSubbandEchoFilter>(1.6, m_blockSamples, m_filterLength);
    m_farHp.Reset();
    m_nearHp.Reset();
    m_farWork.assign(m_blockSamples, 0.0f);
    m_nearWork.assign(m_blockSamples, 0.0f);
    m_outWork.assign(m_blockSamples, 0.0f);
    const int need = static_cast<int>(rate * std::ceil(blockMs + 40.0) / 1000.0);
    m_ringLength = 1;
    // This is the smallest power of two covering the block plus 40 ms, so positions can wrap with
    // a mask: 2 ms at 16 kHz needs 672 samples, giving 1024.
    while (m_ringLength < need)
        m_ringLength <<= 1;
    m_ring.assign(2 * m_ringLength, 0);
    m_write = 0;
    m_extraDelay = 0;
    // The hold-off is counted in blocks: 30 s of 2 ms blocks is 15000.
    m_holdOffLength = static_cast<int>(std::ceil(30.0 / (blockMs * 0.001)));
    m_holdOff = m_holdOffLength;
    m_lastEstimate = -1;
    m_drop = 0;
    return true;
}

void CEchoCanceller::TrackDelay(int e)
{
    if (e < 0 || e == m_lastEstimate)
        return;
    const double d = e * m_blockMs;
    // The estimate is a stage index times the block length in ms. Delays from 5 to 20 ms need no
    // action and leave both the estimate and the hold-off untouched.
    if (d < 5.0) {
        m_drop = -1;
    } else if (d >= 40.0) {
        m_drop = 1;
    } else if (d > 20.0) {
        // With e = 15 and 2 ms blocks, d = 30, and ceil(18) ms at 16 kHz is 288 samples; this
        // value replaces the previous extra delay rather than adding to it.
        m_extraDelay = static_cast<int>(std::ceil(d - 12.0)) * m_rate / 1000;
        // The far window must stay inside the ring.
        m_extraDelay = std::min(m_extraDelay, m_ringLength - m_blockSamples);
    } else {
        return;
    }
    m_lastEstimate = e;
    m_holdOff = m_holdOffLength;
}

bool CEchoCanceller::ProcessBlock(const short* far, const short* near, short* out, int n)
{
    if (!m_filter || n != m_blockSamples || far == nullptr || near == nullptr || out == nullptr)
        return false;
    // Append to the far delay line, every sample twice.
    for (int i = 0; i < n; ++i) {
        // Each sample is stored at w and at w + m_ringLength, so n samples read from any start
        // below m_ringLength stay contiguous.
        const int w = (m_write + i) & (m_ringLength - 1);
        m_ring[w] = far[i];
        m_ring[w + m_ringLength] = far[i];
    }
    m_write = (m_write + n) & (m_ringLength - 1);

    m_drop = 0;
    if (m_holdOff <= 0)
        TrackDelay(m_filter->GetDelayEstimate());
    if (m_holdOff > 0)
        --m_holdOff;

    // The newest block starts at m_write - n; the extra delay reaches further back.
    const int start = (m_write - n - m_extraDelay + 2 * m_ringLength) & (m_ringLength - 1);
    // Adding 2 * m_ringLength keeps the index non-negative, because n + m_extraDelay never exceeds
    // m_ringLength. With m_write = 0, n = 32, no extra delay and a 1024 ring, start = 992, which
    // is the block just written.
    const short* delayed = &m_ring[start];
    constexpr float kScale = 1.0f / 32768.0f;
    for (int i = 0; i < n; ++i) {
        m_farWork[i] = delayed[i] * kScale;
        m_nearWork[i] = near[i] * kScale;
    }
    m_farHp.Process(m_farWork.data(), n);
    m_nearHp.Process(m_nearWork.data(), n);
    m_filter->Process(m_farWork.data(), m_nearWork.data(), m_outWork.data(), n, true);
    for (int i = 0; i < n; ++i)
        out[i] = qv::audio::SaturateRound(m_outWork[i] * 32768.0);
    return true;
}
