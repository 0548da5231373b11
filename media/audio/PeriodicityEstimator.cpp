#include "media/audio/PeriodicityEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/audio/AudioMath.h"
#include "media/audio/Dot.h"

namespace {

// The largest c^2 / e over the even lags from 20 to history - 2, c the correlation of the
// current segment with the one lag samples back and e that one's energy (from the
// running sum of squares `prefix` over the history and the segment).
[[gnu::always_inline]] inline double BestLag(const float* cur, int n, int history, const double* prefix)
{
    double best = 0.0;
    for (int lag = 20; lag <= history - 2; lag += 2) {
        const float c = qv::audio::Dot(cur, cur - lag, n);
        const double e = prefix[history - lag + n] - prefix[history - lag];
        if (c > 0.0f && e > 0.0)
            best = std::max(best, double(c) * c / e);
    }
    return best;
}

double BestLagPlain(const float* cur, int n, int history, const double* prefix)
{
    return BestLag(cur, n, history, prefix);
}

[[gnu::target("avx2")]] double BestLagAvx2(const float* cur, int n, int history, const double* prefix)
{
    return BestLag(cur, n, history, prefix);
}

}  // namespace

CPeriodicityEstimator::CPeriodicityEstimator(int rate, int frameSamples, std::uint32_t seed)
    : m_frame(frameSamples),
      m_history(rate * 20 / 1000),
      m_buf(m_history + frameSamples, 0.0f),
      m_dither(seed * 2654435761u + 12345u)
{}

double CPeriodicityEstimator::Estimate(const short* frame)
{
    const int n = m_frame;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += double(frame[i]) * frame[i];
    m_energies[m_count % 3] = sum / n;
    ++m_count;
    const int have = std::min(m_count, 3);
    double emin = m_energies[0], emax = m_energies[0];
    for (int i = 1; i < have; ++i) {
        emin = std::min(emin, m_energies[i]);
        emax = std::max(emax, m_energies[i]);
    }
    if (emin < 1.0) {
        emin = 327.0;
        emax = 359.0;
    }
    const double range = 10.0 * std::log10(emax) - 10.0 * std::log10(emin);

    int u = static_cast<int>(std::sqrt(emin + 1.0));
    u = std::clamp(u, 327, 2067);

    // Shift the history and append the dithered frame.
    std::memmove(m_buf.data(), m_buf.data() + n, sizeof(float) * m_history);
    float* cur = m_buf.data() + m_history;
    for (int i = 0; i < n; ++i)
        cur[i] = static_cast<float>(frame[i] + m_dither.Range(-u, u));

    // Energies of every lagged segment from one running sum of squares.
    const int total = m_history + n;
    m_prefix.resize(total + 1);
    m_prefix[0] = 0.0;
    for (int i = 0; i < total; ++i)
        m_prefix[i + 1] = m_prefix[i] + double(m_buf[i]) * m_buf[i];
    const double ecur = m_prefix[total] - m_prefix[m_history];
    const double best = (qv::audio::HasAvx2() ? BestLagAvx2 : BestLagPlain)(cur, n, m_history, m_prefix.data());
    double p = ecur > 0.0 ? std::sqrt(best / ecur) : 0.0;

    const double level = 10.0 * std::log10(sum / n + 1e-16) - 20.0 * std::log10(32768.0);
    if (level < -45.0)
        p *= 0.5;
    if (range < 2.0)
        p *= 0.7;
    else if (range > 8.0)
        p *= 1.2;
    return std::clamp(p, 0.0001, 0.9999);
}
