#pragma once
// Sound from and into WAV files, for the demo and headless runs: the capture device
// plays a file's samples (converted to the rate asked for, then silence), the playback
// device writes a 16-bit mono WAV file at the device rate. Either path may be empty:
// that device is then not listed.

#include "media/sound/ISoundBackend.h"

class CWavSoundBackend : public ISoundBackend {
public:
    CWavSoundBackend(std::string capturePath, std::string playbackPath, bool paced = true)
        : m_capturePath(std::move(capturePath)), m_playbackPath(std::move(playbackPath)), m_paced(paced)
    {}
    const char* Name() const override { return "wav"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override;
    std::vector<SoundDeviceInfo> PlaybackDevices() override;
    std::unique_ptr<ISoundStream> OpenCapture(int device, int rate, std::string& error) override;
    std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) override;

private:
    std::string m_capturePath;
    std::string m_playbackPath;
    bool m_paced;
};
