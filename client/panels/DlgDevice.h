#pragma once
// The device settings dialog (dialog 151), created hidden. Capture of the own cameras
// and microphone, the settings exchange with other members (TD_GET_PARAM,
// TD_RESP_PARAM, TD_SET_PARAM) and camera pan/tilt/zoom come with the device work; the
// core's calls are accepted here and answer as a client without capture devices.

#include "client/panels/PanelWindow.h"

class IConfCommand;
class IConfMediaControl;
class QMainFrame;

class CDlgDevice : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 151;
    explicit CDlgDevice(QWidget* parent);

    DWORD m_dwUserID = 0;
    void SetConfCommand(IConfCommand* command) { m_pCommand = command; }
    void SetMainFrame(QMainFrame* frame) { m_pFrame = frame; }
    void SetMediaControls(IConfMediaControl** controls);
    // No capture device is driven yet: both report failure.
    void StartAVCapture(BOOL* audioOk, BOOL* videoOk);
    void StopAVCapture() { m_bCapturing = false; }
    void ShowDeviceParam(WORD mediaId);
    void OnHandleGetParam(WORD sender);
    // Need exactly 2,849 and 87 bytes.
    void OnHandleRespParam(const BYTE* data, int length);
    void OnHandleSetParam(const BYTE* data, int length);
    void ControlCamera(int camera, BYTE command);
    void DelayChangeVideoSize(WORD mediaId, int sizeType);

    int ParamAnswers() const { return m_paramAnswers; }
    int CameraCommands() const { return m_cameraCommands; }
    // Settings records of the right size that reached the dialog.
    int SetParams() const { return m_setParams; }

private:
    IConfCommand* m_pCommand = nullptr;
    QMainFrame* m_pFrame = nullptr;
    IConfMediaControl* m_pControls[4] = {};
    bool m_bCapturing = false;
    int m_paramAnswers = 0;
    int m_cameraCommands = 0;
    int m_setParams = 0;
};
