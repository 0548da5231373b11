/*
 * Cancels echo one block at a time. Far and near blocks are split into complex subbands, the
 * lattice removes the echo estimate from the lower half of the bands, and the output is rebuilt
 * from those bands mirrored as conjugates. Every second block AdaptForgetting reads band 1's
 * lattice coefficients to set the lattice's forgetting factor, the flatness Process uses to bypass
 * and the stage reported by GetDelayEstimate.
 */
#include "media/audio/SubbandEchoFilter.h"

#include <algorithm>
#include <cmath>

namespace {

int BandCount(double oversampling, int block)
{
    oversampling = std::clamp(oversampling, 1.25, 2.0);
    // Rounds to a multiple of 8: oversampling 1.5 and block 64 give 1.5*64/8 = 12, so 96 bands; a
    // block too small for one group falls back to 8.
    int n = static_cast<int>(std::lround(oversampling * block * 0.125)) * 8;
    if (n < 1)
        n = 8;
    return n + (n & 1);
}

}  // namespace

// m_order is the tail in blocks rounded up, e.g. tail 2048 over block 64 is 32 stages; the
// starting forgetting factor 0.998^(128/m_order) comes nearer 1 as stages shrink.
CSubbandEchoFilter::CSubbandEchoFilter(double oversampling, int block, int tail)
    : m_block(block),
      m_bands(BandCount(oversampling, block)),
      m_order((tail + block - 1) / block),
      m_half(m_bands / 2),
      m_farBank(m_bands, block),
      m_nearBank(m_bands, block),
      m_synthBank(m_bands, block),
      m_lattice(m_bands / 2, m_order, static_cast<float>(std::pow(0.998, 128.0 / m_order))),
      m_far(m_bands),
      m_near(m_bands),
      m_out(m_bands),
      m_sEz(m_half, Complex(1e-10f, 0.0f)),
      m_sYy(m_half, 1e-10f),
      m_gain(m_half, Complex(1.0f, 1.0f))
{}

int CSubbandEchoFilter::GetDelayEstimate(int* stages) const
{
    if (stages)
        *stages = m_order;
    return m_estimate;
}

bool CSubbandEchoFilter::Process(const float* far, const float* near, float* out, int samples, bool postFilter)
{
    if (samples != m_block || far == nullptr || near == nullptr || out == nullptr)
        return false;
    // Only the lower half of the bands is adapted (the upper half mirrors it).
    m_farBank.Analyse(far, m_far.data(), m_half);
    m_nearBank.Analyse(near, m_near.data(), m_half);
    m_lattice.Process(m_far.data(), m_near.data(), m_out.data());
    if (++m_blocks % 2 == 0)
        AdaptForgetting();
    // With the factor pinned at its maximum and a flat coefficient spread, the near bands pass
    // through untouched instead of the lattice output.
    if (m_lattice.Lambda() == kLambdaMax && m_flatness > 0.17)
        std::copy(m_near.begin(), m_near.begin() + m_half, m_out.begin());
    if (postFilter)
        PostFilter();
    // Conjugate mirroring lets synthesis produce a real signal from the adapted half.
    for (int k = 0; k < m_half; ++k)
        m_out[m_bands - 1 - k] = std::conj(m_out[k]);
    m_synthBank.Synthesise(m_out.data(), out);
    return true;
}

void CSubbandEchoFilter::AdaptForgetting()
{
    // Band 1's regression coefficients over the stages: a clear peak means a clear
    // echo path (forget faster, track it); a flat spread means none (remember longer).
    const int band = std::min(1, m_half - 1);
    float largest = 0.0f;
    double sum = 0.0;
    int peak = 0;
    for (int m = 0; m < m_order; ++m) {
        const float p = m_lattice.CoefficientPower(band, m);
        sum += p;
        if (p > largest) {
            largest = p;
            peak = m;
        }
    }
    const double mean = sum / m_order;
    // Mean over peak is 1 when every stage is equal and near 0 for one sharp peak; smoothed at 0.2
    // per update.
    m_flatness = 0.2 * (largest > 0.0f ? mean / largest : 1.0) + 0.8 * m_flatness;
    m_drift = 0.95 * m_drift + 0.05 * std::abs(peak - m_prevPeak);

    float lambda = m_lattice.Lambda();
    // The gap between 0.06 and 0.1 holds lambda still; at 5e-6 per step, crossing the full range
    // takes 960 updates, 1920 blocks.
    if (m_flatness > 0.1)
        lambda += 5e-6f;
    else if (m_flatness < 0.06)
        lambda -= 5e-6f;
    lambda = std::clamp(lambda, kLambdaMin, kLambdaMax);
    m_lattice.SetLambda(lambda);

    // A peak is reported only once lambda sits at its minimum and the smoothed peak movement has
    // decayed almost to zero.
    if (lambda == kLambdaMin && peak == m_prevPeak && m_drift < 1e-10)
        m_estimate = peak;
    else if (peak == 0 && m_prevPeak == 0 && m_drift < 1e-40)
        m_estimate = 0;
    else
        m_estimate = -1;
    m_prevPeak = peak;
}

void CSubbandEchoFilter::PostFilter()
{
    // Power floor 10^-0.6 matches magnitude floor 10^-0.3, so a weak gain is raised to about 0.5
    // with its phase kept.
    const float floorPower = std::pow(10.0f, -0.6f);
    const float floorGain = std::pow(10.0f, -0.3f);
    for (int k = 0; k < m_half; ++k) {
        const Complex e = m_out[k];
        const Complex z = m_near[k];
        // y is the echo the lattice removed; the gain weighs the output's cross power with near
        // against that echo power.
        const Complex y = z - e;
        m_sEz[k] = 0.2f * e * std::conj(z) + 0.8f * m_sEz[k];
        m_sYy[k] = 0.2f * std::norm(y) + 0.8f * m_sYy[k];
        Complex g = m_sEz[k] / (m_sYy[k] + m_sEz[k]);
        const float g2 = std::norm(g);
        if (g2 < floorPower) {
            const float mag = std::sqrt(g2);
            g = mag > 0.0f ? g * (floorGain / mag) : Complex(floorGain, 0.0f);
        }
        m_gain[k] = 0.4f * g + 0.6f * m_gain[k];
        m_out[k] = m_gain[k] * e;
    }
}
