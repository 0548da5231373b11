#pragma once
// Noise suppression in the MDCT domain: per coefficient a noise power estimate steered
// by the periodicity of the frame, a decision-directed prior SNR and the log-spectral
// amplitude gain, never below a floor set by the strength. Output is one frame late.

#include <vector>

#include "media/audio/Mdct.h"
#include "media/audio/PeriodicityEstimator.h"

class CNoiseSuppressor {
public:
    // strength 0 ... 30: floor -(3.01 * strength + 9) dB, not below -96 dB.
    CNoiseSuppressor(int rate, int frameSamples, int strength);
    // A frame of another length is refused (message on standard output, dst untouched).
    bool Process(const short* src, short* dst, int samples);
    double FloorDb() const { return m_floorDb; }

private:
    int m_n;
    double m_floorDb;
    float m_floor;
    CMdct m_mdct;
    std::vector<float> m_noise;
    std::vector<float> m_lastGain;
    std::vector<float> m_lastSnr;
    std::vector<float> m_frame;
    std::vector<float> m_coefs;
    CPeriodicityEstimator m_periodicity;
    unsigned m_frames = 0;
};
