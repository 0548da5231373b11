#pragma once
// Voice activity detector of the wideband speech coder: the 16 kHz frame is brought to
// 12.8 kHz, high-passed at 50 Hz and pre-emphasised as the coder does, split into 12
// subbands by a tree of all-pass filter pairs, and judged by the subband SNR against a
// background-noise estimate that adapts only while the input is stationary and not
// tonal, with a noise-dependent threshold and burst/hangover logic.

#include <cstdint>
#include <memory>

#include "media/audio/Resampler.h"

class CVoiceDetector {
public:
    static constexpr int kBands = 12;
    static constexpr int kFrame = 256;  // at 12.8 kHz

    CVoiceDetector();
    // 1 speech, 0 no speech, -1 when samples is not 320 (state unchanged).
    int Detect(const short* pcm, int samples);

private:
    void FrontEnd(const short* pcm);
    void FilterBank(float levels[kBands]);
    float PitchGain(int from, int count) const;
    void UpdateStationarity(const float levels[kBands]);
    void UpdateNoise(const float levels[kBands]);
    int Decide(const float levels[kBands], double power);

    CResampler m_decimator;
    short m_decimated[kFrame];
    // Front-end memories: 50 Hz high-pass (direct form I) and pre-emphasis.
    double m_hpX1 = 0, m_hpX2 = 0, m_hpY1 = 0, m_hpY2 = 0;
    float m_preMem = 0;
    // Filtered signal with the history the pitch gain needs.
    static constexpr int kPitchMax = 231;
    float m_speech[kPitchMax + kFrame];
    float m_bank[kFrame];
    float m_alloc5[5][2] = {};
    float m_alloc3[6] = {};
    float m_subLevel[kBands] = {};
    float m_noise[kBands];
    float m_oldLevel[kBands];
    float m_aveLevel[kBands];
    double m_prevPower = 0.0;
    std::uint16_t m_vadReg = 0;
    std::uint16_t m_toneReg = 0;
    int m_statCount = 0;
    int m_burstCount = 0;
    int m_hangCount = 0;
};
