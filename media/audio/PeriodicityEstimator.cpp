#include "media/audio/PeriodicityEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CPeriodicityEstimator::CPeriodicityEstimator(int rate, int frameSamples, std::uint32_t seed)
    : m_frame(frameSamples), m_history(rate * 20 / 1000), m_buf(m_history + frameSamples, 0.0f),
      m_dither(seed * 2654435761u + 12345u)
{
}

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

    double ecur = 0.0;
    for (int i = 0; i < n; ++i)
        ecur += double(cur[i]) * cur[i];
    double best = 0.0;
    for (int lag = 20; lag <= m_history - 2; lag += 2) {
        const float* past = cur - lag;
        double c = 0.0, e = 0.0;
        for (int i = 0; i < n; ++i) {
            c += double(cur[i]) * past[i];
            e += double(past[i]) * past[i];
        }
        if (c > 0.0 && e > 0.0)
            best = std::max(best, c * c / e);
    }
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
