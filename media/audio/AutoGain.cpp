/*
 * Applies automatic gain in place to frames of the length chosen by Setup. Each frame is
 * classified as speech from its periodicity and from its SNR against a tracked noise floor. A
 * desired gain in dB is then chosen from the speech power, and the gain moves toward it sample by
 * sample. A limiter cuts 0.5 dB whenever an output exceeds kLimiterThreshold, and Setup resets
 * every estimate.
 */
#include "media/audio/AutoGain.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kQ30 = 1073741824.0;
const double kFullScaleDb = 20.0 * std::log10(32768.0);
}  // namespace

CAutoGain::CAutoGain() : m_periodicity(16000, 320, 3)
{
    Setup(16000, 20, -10.0, -4.0, 14.0);
}

bool CAutoGain::Setup(int rate, int ms, double target, double minGain, double maxGain)
{
    // All checks come before any assignment, so a refused call keeps the previous configuration.
    if ((rate != 8000 && rate != 16000) || (ms != 10 && ms != 20 && ms != 30))
        return false;
    if (!(target >= -50.0 && target <= 0.0) || !(minGain >= -40.0) || !(maxGain <= 40.0) || minGain > maxGain)
        return false;
    m_rate = rate;
    m_samples = rate * ms / 1000;
    m_target = target;
    m_minGain = minGain;
    m_maxGain = maxGain;
    m_speechPower = 1e-3 * kQ30;
    m_noisePower = std::pow(10.0, -3.5) * kQ30;
    m_gainDb = 0.0;
    m_limiterDb = 0.0;
    m_desiredDb = 0.0;
    m_c1 = qv::audio::DecayFactor(rate, 1.0);
    m_c2 = qv::audio::DecayFactor(rate, 2.0);
    m_c5 = qv::audio::DecayFactor(rate, 5.0);
    m_frames = 0;
    m_periodicity = CPeriodicityEstimator(rate, m_samples, 3);
    return true;
}

bool CAutoGain::Process(short* pcm, int samples)
{
    if (pcm == nullptr || samples != m_samples)
        return false;
    ++m_frames;
    const double p = m_periodicity.Estimate(pcm);
    const double alpha = 0.95 + 0.05 * qv::audio::Logistic(static_cast<int>(p * 99.9));

    double energy = 0.0;
    double speech = m_speechPower;
    for (int i = 0; i < samples; ++i) {
        double x2 = double(pcm[i]) * pcm[i];
        energy += x2;
        // The speech power is smoothed per sample into a local copy, which is stored only if the
        // frame counts as speech.
        speech = m_c1 * speech + (1.0 - m_c1) * x2;
    }
    energy /= samples;

    m_noisePower = alpha * m_noisePower + (1.0 - alpha) * energy;
    // A frame below the floor pulls it down a further 0.5 dB, so the floor falls faster than it
    // rises.
    if (energy < m_noisePower)
        m_noisePower *= std::pow(10.0, -0.05);
    const double snr = 10.0 * std::log10(energy + 1e-16) - 10.0 * std::log10(m_noisePower + 1e-16);

    const bool isSpeech = p > 0.8 || (p > 0.7 && snr > 4.0) || (p > 0.4 && snr > 7.0) || snr > 12.0;
    m_lastSpeech = isSpeech;
    if (isSpeech)
        m_speechPower = speech;

    double desired, factor;
    if (isSpeech) {
        const double level = 10.0 * std::log10(m_speechPower + 1e-16) - kFullScaleDb;
        // m_limiterDb still holds the previous frame's cut here, because it is reset only further
        // down; a target of -10 and a level of -30 give 20 dB before clamping.
        desired = m_target - level - m_limiterDb;
        factor = desired > m_gainDb ? m_c2 : m_c5;
    } else {
        desired = m_gainDb - 0.2;
        factor = m_c5;
    }
    if (snr < 8.0) {
        // Low SNR overrides both branches: snr = 4 asks for 0.5 dB below the current gain.
        desired = m_gainDb - (1.0 - snr / 8.0);
        factor = m_c5;
    }
    desired = std::clamp(desired, m_minGain, m_maxGain);
    m_desiredDb = desired;

    m_limiterDb = 0.0;
    bool clipped = false;
    double linear = std::pow(10.0, m_gainDb / 20.0);
    for (int i = 0; i < samples; ++i) {
        if (!clipped) {
            // After a clip the gain stops following desired for the rest of the frame.
            m_gainDb = (m_gainDb - desired) * factor + desired;
            linear = std::pow(10.0, m_gainDb / 20.0);
        }
        double y = pcm[i] * linear;
        if (y >= 32767.0 || y <= -32768.0) {
            clipped = true;
            y = std::clamp(y, -32768.0, 32767.0);
        }
        pcm[i] = static_cast<short>(y);
        if (std::fabs(y) > kLimiterThreshold) {
            m_gainDb -= 0.5;
            m_limiterDb += 0.5;
            linear = std::pow(10.0, m_gainDb / 20.0);
        }
    }
    return true;
}
