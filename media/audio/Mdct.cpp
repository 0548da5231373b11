#include "media/audio/Mdct.h"

#include <cmath>
#include <cstring>

#include "media/audio/AudioMath.h"

CMdct::CMdct(int n)
    : m_n(n), m_window(2 * n), m_cos(8 * n), m_input(2 * n, 0.0f), m_overlap(n, 0.0f), m_work(2 * n)
{
    constexpr double kPi = 3.14159265358979323846;
    std::vector<double> kernel(n);
    double total = 0.0;
    for (int j = 0; j < n; ++j) {
        double r = 2.0 * j / n - 1.0;
        kernel[j] = qv::audio::BesselI0(4.0 * kPi * std::sqrt(std::max(0.0, 1.0 - r * r)));
        total += kernel[j];
    }
    double run = 0.0;
    for (int i = 0; i < n; ++i) {
        run += kernel[i];
        m_window[i] = static_cast<float>(std::sqrt(run / total));
        m_window[2 * n - 1 - i] = m_window[i];
    }
    for (int m = 0; m < 8 * n; ++m)
        m_cos[m] = static_cast<float>(std::cos(kPi * m / (4.0 * n)));
}

void CMdct::Forward(const float* frame, float* coefs)
{
    const int n = m_n, period = 8 * n;
    std::memmove(m_input.data(), m_input.data() + n, sizeof(float) * n);
    std::memcpy(m_input.data() + n, frame, sizeof(float) * n);
    for (int t = 0; t < 2 * n; ++t)
        m_work[t] = m_input[t] * m_window[t];
    for (int k = 0; k < n; ++k) {
        const int step = 2 * (2 * k + 1);
        int m = ((1 + n) * (2 * k + 1)) % period;
        float acc = 0.0f;
        for (int t = 0; t < 2 * n; ++t) {
            acc += m_work[t] * m_cos[m];
            m += step;
            if (m >= period)
                m -= period;
        }
        coefs[k] = acc;
    }
}

void CMdct::Inverse(const float* coefs, float* out)
{
    const int n = m_n, period = 8 * n;
    const float scale = 2.0f / n;
    for (int t = 0; t < 2 * n; ++t) {
        const int step = (2 * (2 * t + 1 + n)) % period;
        int m = (2 * t + 1 + n) % period;
        float acc = 0.0f;
        for (int k = 0; k < n; ++k) {
            acc += coefs[k] * m_cos[m];
            m += step;
            if (m >= period)
                m -= period;
        }
        m_work[t] = acc * scale * m_window[t];
    }
    for (int t = 0; t < n; ++t)
        out[t] = m_work[t] + m_overlap[t];
    std::memcpy(m_overlap.data(), m_work.data() + n, sizeof(float) * n);
}
