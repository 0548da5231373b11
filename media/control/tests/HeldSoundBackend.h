#pragma once
// A sound system for tests that drive the audio engine's frames by hand: one capture and
// one playback device that open, and whose streams end at the first Read or Write, so
// the devices add no frames of their own and stop at once.

#include <memory>
#include <string>
#include <vector>

#include "media/sound/ISoundBackend.h"

class HeldSoundBackend : public ISoundBackend {
public:
    const char* Name() const override { return "held"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override { return {{"held-in", "Held input"}}; }
    std::vector<SoundDeviceInfo> PlaybackDevices() override { return {{"held-out", "Held output"}}; }
    std::unique_ptr<ISoundStream> OpenCapture(int, int, std::string&) override { return std::make_unique<Stream>(); }
    std::unique_ptr<ISoundStream> OpenPlayback(int, int, std::string&) override { return std::make_unique<Stream>(); }

private:
    class Stream : public ISoundStream {
    public:
        int Read(short*, int) override { return -1; }
        int Write(const short*, int) override { return -1; }
        void Abort() override {}
        std::string ErrorText() override { return "the test drives the frames"; }
    };
};
