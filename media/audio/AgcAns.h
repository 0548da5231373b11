#pragma once
// The capture path after echo cancellation: DC block, then gain control, then noise
// suppression, each switched on its own.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/audio/AutoGain.h"
#include "media/audio/DcFilter.h"
#include "media/audio/NoiseSuppressor.h"

class CAgcAns {
public:
    CAgcAns(int rate, int ms, bool noiseOn, bool gainOn);

    bool SetAgc(double target, double minGain, double maxGain);
    bool init_ans(int strength);
    // samples must be rate * ms / 1000; otherwise false and dst untouched.
    bool Process(const short* src, short* dst, std::uint32_t samples);

    void EnableNoiseSuppression(bool on) { m_noiseOn = on; }
    void EnableGainControl(bool on) { m_gainOn = on; }
    bool NoiseSuppressionOn() const { return m_noiseOn; }
    bool GainControlOn() const { return m_gainOn; }
    const CAutoGain* Gain() const { return m_gain.get(); }
    const CNoiseSuppressor* Suppressor() const { return m_noise.get(); }

private:
    bool Valid() const;

    int m_rate;
    int m_ms;
    bool m_noiseOn;
    bool m_gainOn;
    std::unique_ptr<CAutoGain> m_gain;
    std::unique_ptr<CNoiseSuppressor> m_noise;
    std::vector<short> m_frame;
    CDcFilter m_dc;
};
