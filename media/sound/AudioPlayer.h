#pragma once
// Audio playback on a sound-system device. kQueuedBlocks 20 ms device blocks stay queued
// (one less on a stream that waits for room; playback starts with that much silence);
// each time a block leaves the queue the engine gets it back in its own format as the
// echo reference and hands the next block to play, which is converted to the device
// rate and queued in its place.

#include <memory>
#include <vector>

#include "media/audio/Resampler.h"
#include "media/sound/IAudioPlayDevice.h"
#include "media/sound/SoundDeviceBase.h"

class CAudioPlayer : public IAudioPlayDevice, public CSoundDeviceBase {
public:
    static constexpr int kDeviceRate = 48000;
    static constexpr int kQueuedBlocks = kPlaybackBlocks;

    // deviceRate 0 runs the device at the engine rate (no conversion).
    explicit CAudioPlayer(ISoundBackend* backend = nullptr, qv::IClock* clock = nullptr, int deviceRate = kDeviceRate);
    ~CAudioPlayer() override;

    bool Start(int device, const WAVEFORMATEX* engineFormat, int blockBytes) override;
    void Stop() override;
    void SetCallback(AudioBlockCallback fn, void* ctx) override;
    void GetFormat(WAVEFORMATEX* out) override;
    // How often the stream has run dry since Start (each time is also logged).
    int Underflows() const { return m_underflows.load(); }

private:
    static void Run(CSoundDeviceBase* self);
    // Refills one queued device block from the engine (silence without a callback).
    void Refill(std::vector<short>& block);

    const int m_fixedRate;
    std::atomic<AudioBlockCallback> m_callback{nullptr};
    std::atomic<void*> m_ctx{nullptr};
    WAVEFORMATEX m_engineFormat{};
    int m_deviceSamples = 0;
    std::unique_ptr<CResampler> m_upsampler;
    std::unique_ptr<CResampler> m_downsampler;
    CAudioBuffer* m_buffer = nullptr;
    std::uint32_t m_counter = 0;
    std::atomic<int> m_underflows{0};
};

// The pair that opens the device at the engine rate.
class CDSoundPlayer : public CAudioPlayer {
public:
    explicit CDSoundPlayer(ISoundBackend* backend = nullptr, qv::IClock* clock = nullptr)
        : CAudioPlayer(backend, clock, 0)
    {}
};
