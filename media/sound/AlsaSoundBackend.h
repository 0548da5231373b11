#pragma once
// ALSA as the sound system where no sound server answers: the PCM devices ALSA's
// name hints list (capture and playback separately), opened by name. Streams run
// non-blocking and wait in short slices so Abort is seen without touching the device
// from another thread.

#include "media/sound/ISoundBackend.h"

class CAlsaSoundBackend : public ISoundBackend {
public:
    const char* Name() const override { return "alsa"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override;
    std::vector<SoundDeviceInfo> PlaybackDevices() override;
    std::unique_ptr<ISoundStream> OpenCapture(int device, int rate, std::string& error) override;
    std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) override;
};
