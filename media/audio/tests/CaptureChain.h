#pragma once
// The engine's capture chain as it runs per 20 ms frame, for the audio tests and the
// benchmark: the echo front end (high-pass filters, voice detectors on both sides, pairing,
// subband echo canceller, microphone level control), then gain control and noise
// suppression.

#include <algorithm>
#include <cstring>

#include "media/audio/AgcAns.h"
#include "media/audio/AudioBuffer.h"
#include "media/audio/EchoFrontEnd.h"
#include "media/audio/MixerLine.h"

namespace audiotest {

constexpr int kChainRate = 16000;
constexpr int kChainFrame = 320;

// The microphone's volume as the level controls see it; it does not change the signal,
// for either chain.
class BenchLine : public IMixerLine {
public:
    int GetVolume() override { return m_volume; }
    int GetMinVolume() override { return 0; }
    int GetMaxVolume() override { return 255; }
    bool SetVolume(int v) override
    {
        m_volume = v;
        return true;
    }

private:
    int m_volume = 128;
};

// What the chains run; by default the engine's capture chain with every stage on (echo
// cancellation, microphone level control, gain control profile 1, noise suppression
// strength 1). The high-pass filter is always on.
struct ChainSetup {
    bool echo = true;
    bool mic = true;
    bool gain = true;
    bool noise = true;
};
constexpr ChainSetup kEchoOnly{true, false, false, false};

// Our capture chain as the engine runs it per 20 ms frame: the echo front end (high-pass
// filters, voice detectors on both sides, pairing, subband echo canceller, microphone
// level control) and then gain control and noise suppression.
class CaptureChain {
public:
    explicit CaptureChain(ChainSetup setup = {})
        : m_after(setup.gain || setup.noise),
          m_agc(kChainRate, 20, false, false),
          m_far(new CAudioBuffer(640)),
          m_near(new CAudioBuffer(640))
    {
        m_fe.SetEchoCancellation(setup.echo);
        m_fe.SetMicLevelControl(setup.mic);
        m_fe.SetInputLine(&m_line);
        if (setup.gain) {
            m_agc.SetAgc(-10.0, -4.0, 14.0);
            m_agc.EnableGainControl(true);
        }
        if (setup.noise) {
            m_agc.init_ans(1);
            m_agc.EnableNoiseSuppression(true);
        }
        m_fe.SetCallback(this, &CaptureChain::Processed);
    }
    ~CaptureChain()
    {
        m_fe.SetCallback(nullptr, nullptr);
        delete m_far;
        delete m_near;
    }
    void Frame(const short* far, const short* near, short* out)
    {
        std::memcpy(m_far->data, far, 640);
        m_far->size = 640;
        m_fe.FarEntry(&m_far);
        std::memcpy(m_near->data, near, 640);
        m_near->size = 640;
        m_fe.CaptureEntry(&m_near);
        std::copy(m_out, m_out + kChainFrame, out);
    }

private:
    static void Processed(void* ctx, short* pcm, int bytes)
    {
        auto* self = static_cast<CaptureChain*>(ctx);
        if (self->m_after)
            self->m_agc.Process(pcm, pcm, static_cast<std::uint32_t>(bytes / 2));
        std::copy(pcm, pcm + kChainFrame, self->m_out);
    }

    bool m_after;  // gain control or noise suppression
    BenchLine m_line;
    CEchoFrontEnd m_fe;
    CAgcAns m_agc;
    CAudioBuffer* m_far;
    CAudioBuffer* m_near;
    short m_out[kChainFrame] = {};
};

}  // namespace audiotest
