#pragma once
// Tells voiced speech from noise: the strongest normalised correlation of a frame with
// its own recent past, over lags from 1.25 ms up to 20 ms, with dither so that quiet
// frames do not look periodic.

#include <vector>

#include "media/audio/AudioMath.h"

class CPeriodicityEstimator {
public:
    CPeriodicityEstimator(int rate, int frameSamples, std::uint32_t seed = 1);
    // Returns p in 0.0001 ... 0.9999.
    double Estimate(const short* frame);

private:
    int m_frame;
    int m_history;             // rate * 20 ms
    std::vector<float> m_buf;  // history followed by the current frame, dithered
    std::vector<double> m_prefix;
    double m_energies[3] = {0, 0, 0};
    int m_count = 0;
    qv::audio::Dither m_dither;
};
