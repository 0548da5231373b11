#pragma once
// A sound system whose devices are opened by name: device k of a list is the k-th name
// the system gives, looked up again at each open.

#include "media/sound/ISoundBackend.h"

class CListedSoundBackend : public ISoundBackend {
public:
    std::vector<SoundDeviceInfo> CaptureDevices() override { return List(true); }
    std::vector<SoundDeviceInfo> PlaybackDevices() override { return List(false); }
    std::unique_ptr<ISoundStream> OpenCapture(int device, int rate, std::string& error) override
    {
        return Open(true, device, rate, error);
    }
    std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) override
    {
        return Open(false, device, rate, error);
    }

protected:
    virtual std::vector<SoundDeviceInfo> List(bool capture) = 0;
    virtual std::unique_ptr<ISoundStream> OpenNamed(bool capture, const std::string& name, int rate,
                                                    std::string& error) = 0;

private:
    std::unique_ptr<ISoundStream> Open(bool capture, int device, int rate, std::string& error)
    {
        const std::vector<SoundDeviceInfo> devices = List(capture);
        if (device < 0 || static_cast<std::size_t>(device) >= devices.size() || rate <= 0) {
            error = "no such device";
            return nullptr;
        }
        return OpenNamed(capture, devices[static_cast<std::size_t>(device)].name, rate, error);
    }
};
