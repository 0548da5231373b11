#pragma once
// Digital automatic gain control: tracks the speech level of voiced frames and moves a
// smoothed gain (dB) towards the target, with a fast limiter at -3 dBFS.

#include "media/audio/PeriodicityEstimator.h"

class CAutoGain {
public:
    CAutoGain();
    // Refuses values outside the ranges (target -50 ... 0 dB, -40 <= min <= max <= 40 dB,
    // rate 8 or 16 kHz, 10/20/30 ms) and then changes nothing.
    bool Setup(int rate, int ms, double target, double minGain, double maxGain);
    // In place; a frame of another length is refused.
    bool Process(short* pcm, int samples);

    double GainDb() const { return m_gainDb; }
    double SpeechPower() const { return m_speechPower; }
    double NoisePower() const { return m_noisePower; }
    double LimiterDb() const { return m_limiterDb; }
    double DesiredGainDb() const { return m_desiredDb; }
    bool LastWasSpeech() const { return m_lastSpeech; }
    // For tests: the speech power estimate on the Q30 scale.
    void SetSpeechPower(double p) { m_speechPower = p; }

    static constexpr int kLimiterThreshold = 23197;

private:
    int m_rate = 16000;
    int m_samples = 320;
    double m_target = -10.0;
    double m_minGain = -4.0;
    double m_maxGain = 14.0;
    double m_speechPower = 0.0;
    double m_noisePower = 0.0;
    double m_gainDb = 0.0;
    double m_limiterDb = 0.0;
    double m_desiredDb = 0.0;
    double m_c1 = 0.0, m_c2 = 0.0, m_c5 = 0.0;
    bool m_lastSpeech = false;
    unsigned m_frames = 0;
    CPeriodicityEstimator m_periodicity;
};
