#pragma once
// ALSA as the sound system where no sound server answers: the PCM devices ALSA's
// name hints list (capture and playback separately), opened by name. Streams run
// non-blocking and wait in short slices so Abort is seen without touching the device
// from another thread.

#include "media/sound/ListedSoundBackend.h"

class CAlsaSoundBackend : public CListedSoundBackend {
public:
    const char* Name() const override { return "alsa"; }

protected:
    std::vector<SoundDeviceInfo> List(bool capture) override;
    std::unique_ptr<ISoundStream> OpenNamed(bool capture, const std::string& name, int rate,
                                            std::string& error) override;
};
