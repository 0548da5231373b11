#pragma once
// Audio capture on a sound-system device. The device runs at its own rate (48,000 Hz
// by default) and each 20 ms block is converted to the engine format at this edge;
// the engine gets one CAudioBuffer per block on the device thread.

#include <memory>
#include <vector>

#include "media/audio/Resampler.h"
#include "media/sound/IAudioCaptureDevice.h"
#include "media/sound/SoundDeviceBase.h"

class CAudioCapture : public IAudioCaptureDevice, public CSoundDeviceBase {
public:
    static constexpr int kDeviceRate = 48000;

    // backend/clock nullptr: the process's sound backend and default clock.
    // deviceRate 0 runs the device at the engine rate (no conversion).
    explicit CAudioCapture(ISoundBackend* backend = nullptr, qv::IClock* clock = nullptr, int deviceRate = kDeviceRate);
    ~CAudioCapture() override;

    void SetCallback(void* ctx, AudioBlockCallback fn) override;
    bool StartCapture(int device, const WAVEFORMATEX* engineFormat, int blockBytes) override;
    void Stop() override;

private:
    static void Run(CSoundDeviceBase* self);
    void HandleBlock(const short* samples, int count);

    const int m_fixedRate;
    void* m_ctx = nullptr;
    AudioBlockCallback m_callback = nullptr;
    WAVEFORMATEX m_engineFormat{};
    int m_deviceSamples = 0;
    std::unique_ptr<CResampler> m_converter;
    CAudioBuffer* m_buffer = nullptr;
    std::uint32_t m_counter = 0;
};

// The pair that opens the device at the engine rate.
class CDSoundCapture : public CAudioCapture {
public:
    explicit CDSoundCapture(ISoundBackend* backend = nullptr, qv::IClock* clock = nullptr)
        : CAudioCapture(backend, clock, 0)
    {}
};
