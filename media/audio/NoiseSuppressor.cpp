/*
 * Denoises one frame per call: forward MDCT, a per-coefficient gain from a periodicity-steered
 * noise power estimate, a decision-directed prior SNR and LsaTerm, held above a floor, then
 * inverse MDCT with saturation. m_noise, m_lastSnr, m_lastGain and m_frames carry over between
 * calls, so frames must come in stream order.
 */
#include "media/audio/NoiseSuppressor.h"

#include <algorithm>
#include <cmath>

#include "common/TraceLog.h"
#include "media/audio/AudioMath.h"

CNoiseSuppressor::CNoiseSuppressor(int rate, int frameSamples, int strength)
    : m_n(frameSamples),
      m_mdct(frameSamples),
      m_noise(frameSamples, 1e-16f),
      m_lastGain(frameSamples, 0.0f),
      m_lastSnr(frameSamples, 0.0f),
      m_frame(frameSamples),
      m_coefs(frameSamples),
      m_periodicity(rate, frameSamples, 5)
{
    strength = std::clamp(strength, 0, 30);
    // Example: strength 10 gives -39.1 dB; strength 30 would give -99.3 dB and is held at -96 dB.
    m_floorDb = std::max(-(3.01 * strength + 9.0), -96.0);
    m_floor = static_cast<float>(std::pow(10.0, m_floorDb / 20.0));
}

bool CNoiseSuppressor::Process(const short* src, short* dst, int samples)
{
    if (samples != m_n || src == nullptr || dst == nullptr) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "\n invalid frame len = %d\n", samples);
        return false;
    }
    const double p = m_periodicity.Estimate(src);
    const float alpha = static_cast<float>(0.95 + 0.05 * qv::audio::Logistic(static_cast<int>(p * 100.0)));

    for (int i = 0; i < m_n; ++i)
        m_frame[i] = src[i];
    m_mdct.Forward(m_frame.data(), m_coefs.data());

    const bool first = m_frames == 0;
    for (int k = 0; k < m_n; ++k) {
        const float x = m_coefs[k];
        const float power = x * x + 1e-16f;
        m_noise[k] = alpha * m_noise[k] + (1.0f - alpha) * power;
        const float gamma = power / m_noise[k];
        const float fresh = 0.02f * std::max(gamma - 1.0f, 0.0f);
        // The first frame has no stored SNR or gain (both start at zero), so a fixed 0.98 prior
        // replaces the recursion.
        const float xi = first ? 0.98f + fresh : 0.98f * (m_lastSnr[k] * m_lastGain[k] * m_lastGain[k]) + fresh;
        const float ratio = xi / (1.0f + xi);
        float gain = static_cast<float>(ratio * qv::audio::LsaTerm(ratio * gamma));
        m_lastSnr[k] = gamma;
        m_lastGain[k] = gain;
        // The floor is applied after storing the gain, so the next frame's prior uses the
        // unfloored value.
        gain = std::max(gain, m_floor);
        m_coefs[k] = x * gain;
    }
    ++m_frames;

    m_mdct.Inverse(m_coefs.data(), m_frame.data());
    for (int i = 0; i < m_n; ++i)
        dst[i] = qv::audio::SaturateTrunc(m_frame[i]);
    return true;
}
