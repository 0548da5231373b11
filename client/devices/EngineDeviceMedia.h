#pragma once
// IDeviceMedia over the media engine: its device and codec queries and the media-control
// objects the main window hands in (up to four, one per camera; the first carries audio).
// Audio() is the first object's audio stream; null when it has none.

#include <array>
#include <memory>

#include "client/devices/AudioStreamCapture.h"
#include "client/devices/IDeviceMedia.h"
#include "client/devices/VideoLocalCamera.h"

class IConfMediaControl;

class CEngineDeviceMedia final : public IDeviceMedia {
public:
    // controls: four entries, null where there is no object; null for none at all.
    void SetMediaControls(IConfMediaControl* const* controls);

    ST_DEVICE_LIMITS DeviceLists() override;
    ST_DEVICE_NAMES DeviceNames() override;
    bool HasControl(int camera) override;
    ICaptureAudio* Audio() override { return m_audio.get(); }
    ICaptureCamera* Camera(int camera) override;
    void SetTcpRelay(int camera, BOOL relay) override;

private:
    std::array<IConfMediaControl*, 4> m_controls{};
    std::array<std::unique_ptr<CVideoLocalCamera>, 4> m_cameras;
    std::unique_ptr<CAudioStreamCapture> m_audio;
};
