#pragma once
// The device settings dialog (dialog 151), created hidden by the main window. It holds the
// local member's device configuration (CDeviceCapture, Qt-free) and carries the main
// window's calls to it: capture start and stop, camera control, a chair's settings, and the
// media engine's picture-size changes, which arrive on the engine's thread and are applied
// here on timer 1008 once their short delay has passed. Its video-properties button opens
// the capture device's property page of the selected camera.
//
// The settings editor itself (lists, check boxes, remote editing) comes with the settings
// dialog work; the answer to TD_GET_PARAM carries the configuration without device names.

#include <QTimer>
#include <memory>

#include "client/devices/DeviceCapture.h"
#include "client/devices/VideoSizeChanges.h"
#include "client/panels/PanelWindow.h"

class CEngineDeviceMedia;
class IConfCommand;
class IConfMediaControl;
class QMainFrame;
class QPushButton;
namespace qv {
class IClock;
}

class CDlgDevice : public CPanelWindow, private IDeviceView {
    Q_OBJECT
public:
    static constexpr int kDialogId = 151;
    static constexpr int kSizeChangeTimer = 1008;
    enum : int { IDC_VIDEO_PROPERTY = 1091 };

    // media and clock: the engine and the system clock unless a test gives its own.
    explicit CDlgDevice(QWidget* parent, IDeviceMedia* media = nullptr, qv::IClock* clock = nullptr);
    ~CDlgDevice() override;

    DWORD m_dwUserID = 0;
    void SetConfCommand(IConfCommand* command) { m_pCommand = command; }
    void SetMainFrame(QMainFrame* frame) { m_pFrame = frame; }
    void SetMediaControls(IConfMediaControl** controls);
    // Whether audio capture started, and bit i for each camera i that captures.
    void StartAVCapture(BYTE* audio, BYTE* videoMask);
    void StopAVCapture();
    void ShowDeviceParam(WORD mediaId);
    void OnHandleGetParam(WORD sender);
    // Need exactly 2,849 and 87 bytes; the room lets only the chair's settings through.
    void OnHandleRespParam(const BYTE* data, int length);
    void OnHandleSetParam(const BYTE* data, int length);
    void ControlCamera(int camera, BYTE command);
    // Any thread: the change is kept by value and applied on the UI thread.
    void DelayChangeVideoSize(WORD mediaId, int sizeType);
    // The video-properties button: the property page of the selected camera.
    void ShowVideoProperty();
    void UpdateLanguage() override;

    CDeviceCapture& Capture() { return m_capture; }
    int ParamAnswers() const { return m_paramAnswers; }
    int CameraCommands() const { return m_cameraCommands; }
    // Settings records of the right size that reached the dialog.
    int SetParams() const { return m_setParams; }

private:
    // IDeviceView
    void SetLocalDevices(BYTE videoMask, BYTE audio, BYTE videoCount, BYTE videoIndex, BYTE audioCount,
                         BYTE audioIndex) override;
    void ReportVideoFailure(WORD mediaId) override;
    void ShowNoCameraLeft() override;

    void ArmSizeTimer();
    void OnSizeTimer();
    int SelectedCamera() const;

    std::unique_ptr<CEngineDeviceMedia> m_engine;
    IDeviceMedia& m_media;
    CDeviceConfigIni m_ini;
    CDeviceCapture m_capture;
    CVideoSizeChanges m_sizeChanges;
    QTimer m_sizeTimer;
    QPushButton* m_property = nullptr;
    IConfCommand* m_pCommand = nullptr;
    QMainFrame* m_pFrame = nullptr;
    int m_shownCamera = 0;
    int m_paramAnswers = 0;
    int m_cameraCommands = 0;
    int m_setParams = 0;
};
