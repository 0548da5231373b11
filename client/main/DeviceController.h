#pragma once
// Camera and device control: the device dialog's link to the room and the window. Relayed
// device settings (a member asks for ours, his answer, the chair's new settings for ours)
// and camera commands arrive here; the own cameras are steered through the dialog's device
// configuration, another member's through TD_CAMERA_CONTROL; the own device state is cached
// and reported to the room (SetLocalDevices); capture starts and stops with the media
// controls. The main frame owns one and hands it the dialog once the panels exist.
//
// UI thread only, except DelayChangeVideoSize (the media engine's threads).

#include <QPointer>
#include <string>

#include "client/panels/IDeviceDialogHost.h"
#include "client/room/DeviceRelay.h"

class CAudioStream;
class CDlgDevice;
class IConfCommand;
class IConfMediaControl;
class IConfNotify;
class QWidget;

// What device control needs of the window.
class IDeviceHost {
public:
    // The own devices changed: the control panel learns the audio state, the member list
    // all six values.
    virtual void ShowOwnDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                                BYTE audioDevicesCount, BYTE audioDeviceIndex) = 0;

protected:
    ~IDeviceHost() = default;
};

class CDeviceController : private IDeviceRelayReceiver, private IDeviceDialogHost {
public:
    // conference: where a camera that failed is closed as on a video answer of 0; window:
    // the message boxes' parent. Registers the device kinds on relay.
    CDeviceController(IDeviceHost& host, IConfCommand& command, IConfNotify& conference, QWidget& window,
                      CRelayTable& relay);
    CDeviceController(const CDeviceController&) = delete;
    CDeviceController& operator=(const CDeviceController&) = delete;

    // layoutPopup: closed when the dialog opens over it.
    void AttachDialog(CDlgDevice* dialog, QWidget* layoutPopup);
    void SetOwnUserId(WORD userId);

    // The own devices: the first value is always taken, 255 in any other keeps the cached
    // one; when anything changed the window shows them and the room is told.
    void SetLocalDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                         BYTE audioDevicesCount, BYTE audioDeviceIndex) override;
    // mediaId: the owner's user id + camera 0..3.
    void CameraControl(WORD mediaId, BYTE command);
    void ShowDeviceParam(WORD mediaId);
    // Any thread: the engine's new picture size, applied on the UI thread after a delay.
    void DelayChangeVideoSize(WORD mediaId, int sizeType);

    // Capture on the media controls (one per camera); audio: whether audio capture
    // started, videoMask: bit i for each camera i that captures.
    void StartCapture(IConfMediaControl** controls, BYTE* audio, BYTE* videoMask);
    void StopCapture();
    // The one audio error of the start: which microphone failed and the sound system's
    // reason (stream: the main media control's, may be null).
    std::string AudioFailureText(CAudioStream* stream) const;

private:
    // IDeviceRelayReceiver.
    void OnDeviceParamRequest(WORD sender) override;
    void OnDeviceParamAnswer(const DeviceParamAnswer& answer) override;
    void OnDeviceParamSet(const DeviceParamSet& settings) override;
    void OnCameraControl(const CameraCommand& command) override;
    // IDeviceDialogHost.
    void ReportVideoFailure(WORD mediaId) override;
    void ShowNoCameraLeft() override;
    void HideLayoutPopup() override;

    struct LocalDevices {
        BYTE hasVideo = 0;
        BYTE hasAudio = 0;
        BYTE videoDevicesCount = 0;
        BYTE videoDeviceIndex = 0;
        BYTE audioDevicesCount = 0;
        BYTE audioDeviceIndex = 0;
        bool operator==(const LocalDevices&) const = default;
    };

    IDeviceHost& m_host;
    IConfCommand& m_command;
    IConfNotify& m_conference;
    QWidget& m_window;
    QPointer<CDlgDevice> m_dialog;
    QPointer<QWidget> m_layoutPopup;
    WORD m_ownUserId = 0;
    LocalDevices m_local;  // as last reported to the room
};
