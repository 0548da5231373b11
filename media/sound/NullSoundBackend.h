#pragma once
// A sound system without sound: one capture device giving silence and one playback
// device swallowing what it gets, both at real-time pace. For headless runs.

#include "media/sound/ISoundBackend.h"

class CNullSoundBackend : public ISoundBackend {
public:
    explicit CNullSoundBackend(bool paced = true) : m_paced(paced) {}
    const char* Name() const override { return "null"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override;
    std::vector<SoundDeviceInfo> PlaybackDevices() override;
    std::unique_ptr<ISoundStream> OpenCapture(int device, int rate, std::string& error) override;
    std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) override;

private:
    bool m_paced;
};
