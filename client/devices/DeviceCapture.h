#pragma once
// The local member's device configuration at work: holds the current configuration and an
// edit copy, starts and stops audio and video capture with it (up to four cameras, with
// fallback sizes for a camera that will not start), applies an edited copy to running
// capture, keeps the camera-control drivers, and carries out the engine's picture-size
// changes. Talks to the engine through IDeviceMedia and to the main window through
// IDeviceView. UI thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/devices/DeviceConfigIni.h"
#include "client/devices/IDeviceMedia.h"
#include "client/devices/IDeviceView.h"
#include "client/devices/PTZControl.h"

class CDeviceCapture {
public:
    static constexpr int kMaxInputs = 6;
    static constexpr int kMaxSizes = 7;

    // tcpSetting: the program's carry-media-over-TCP setting, read and updated here.
    CDeviceCapture(IDeviceMedia& media, IDeviceView& view, CDeviceConfigIni& ini, BYTE& tcpSetting);
    ~CDeviceCapture();

    void SetOwnUserId(WORD userId) { m_ownUserId = userId; }
    void SetPTZFactory(PTZFactory factory) { m_ptzFactory = std::move(factory); }
    // How the fallback sizes wait between tries (a sleep in the program).
    void SetWait(std::function<void(std::uint32_t ms)> wait) { m_wait = std::move(wait); }

    // Reads the configuration from the ini (clamped) and copies it into the edit copy.
    void LoadConfig();
    void SaveConfig() { m_ini.Save(m_config); }

    // Starts capture with the current configuration: whether audio capture started, and
    // bit i set for each camera i that captures.
    void StartAVCapture(BYTE* audio, BYTE* videoMask);
    void StopAVCapture();
    // The edit copy to running capture; sets the changed flag when it differs from the
    // current configuration (which it then replaces).
    void ApplyConfig();
    BOOL ApplyCameraConfig(int camera);
    // A chair's configuration (87 bytes): held to the ranges, applied, saved when changed.
    void ApplyReceived(const ST_DEVICE_CONFIG& config);
    void ControlCamera(int camera, BYTE command);
    // Camera (mediaId & 3) switches its sending size; nothing without that camera.
    void ChangeVideoSize(WORD mediaId, int sizeType);

    const ST_DEVICE_CONFIG& Config() const { return m_config; }
    ST_DEVICE_CONFIG& EditCopy() { return m_edit; }
    // The camera the settings dialog shows first (byte 13 of the current configuration).
    void SelectCamera(BYTE camera) { m_config.bCapture = camera; }
    bool Changed() const { return m_changed; }
    void ClearChanged() { m_changed = false; }
    BYTE AudioState() const { return m_audioState; }
    BYTE VideoMask() const { return m_videoMask; }
    const std::vector<std::string>& Inputs(int camera) const { return m_inputs[static_cast<std::size_t>(camera)]; }
    const std::vector<std::string>& Sizes(int camera) const { return m_sizes[static_cast<std::size_t>(camera)]; }
    CPTZControl* Driver(int camera) const { return m_drivers[static_cast<std::size_t>(camera)].get(); }
    CDeviceConfigIni& Ini() { return m_ini; }

private:
    BOOL StartCamera(ICaptureCamera& stream, int camera, const ST_CAMERA_CONFIG& config, int width, int height);
    void ReadTables(ICaptureCamera& stream, int camera);
    void MakeDriver(int camera, const ST_CAMERA_CONFIG& config);
    void SetAudioParam(ICaptureAudio& audio, DWORD id, int value);
    int FecParam(BYTE highLost) const;

    IDeviceMedia& m_media;
    IDeviceView& m_view;
    CDeviceConfigIni& m_ini;
    BYTE& m_tcpSetting;
    WORD m_ownUserId = 0;
    PTZFactory m_ptzFactory;
    std::function<void(std::uint32_t)> m_wait;
    ST_DEVICE_CONFIG m_config{};
    ST_DEVICE_CONFIG m_edit{};
    bool m_changed = false;
    BYTE m_audioState = 0;
    BYTE m_videoMask = 0;
    std::array<std::vector<std::string>, kMaxCameras> m_inputs;
    std::array<std::vector<std::string>, kMaxCameras> m_sizes;
    std::array<std::unique_ptr<CPTZControl>, kMaxCameras> m_drivers;
};
