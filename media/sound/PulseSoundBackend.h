#pragma once
// The PulseAudio client API as the sound system: sources and sinks by name, one
// connection per stream so a server restarted between runs is found again by the
// next open, and a stream that fails when its server goes away.

#include "media/sound/ISoundBackend.h"

class CPulseSoundBackend : public ISoundBackend {
public:
    const char* Name() const override { return "pulse"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override;
    std::vector<SoundDeviceInfo> PlaybackDevices() override;
    std::unique_ptr<ISoundStream> OpenCapture(int device, int rate, std::string& error) override;
    std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) override;

    // true when a sound server answers.
    static bool ServerAnswers();
};
