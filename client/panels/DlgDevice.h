#pragma once
// The device settings dialog (dialog 151), created hidden by the main window. It holds the
// local member's device configuration (CDeviceCapture, Qt-free) and carries the main
// window's calls to it: capture start and stop, camera control, a chair's settings, and the
// media engine's picture-size changes, which arrive on the engine's thread and are applied
// here on timer 1008 once their short delay has passed.
//
// Shown for the own user id it edits the local configuration; shown for another member it
// asks that member's client for its settings (TD_GET_PARAM), takes the answer
// (TD_RESP_PARAM) from that member only and only while it waits for one, and Apply sends
// the edited settings back (TD_SET_PARAM). The room lets a TD_SET_PARAM through only from
// the chair. The video-properties button opens the property page of the camera selected in
// the camera list.

#include <QTimer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "client/devices/DeviceCapture.h"
#include "client/devices/VideoSizeChanges.h"
#include "client/panels/PanelWindow.h"

class CEngineDeviceMedia;
class CSkinComboBox;
class CTransparentStatic;
class IConfCommand;
class IConfMediaControl;
class QCheckBox;
class IDeviceDialogHost;
class QPushButton;
class QSpinBox;
namespace qv {
class IClock;
}

class CDlgDevice : public CPanelWindow, private IDeviceView {
    Q_OBJECT
public:
    static constexpr int kDialogId = 151;
    static constexpr int kSizeChangeTimer = 1008;
    enum : int {
        IDC_TITLE = 2033,
        IDC_AUDIO_CAPTURE = 1061,
        IDC_AUDIO_FORMAT = 1062,
        IDC_AUDIO_PLAYER = 1059,
        IDC_VAD = 1035,
        IDC_AUTO_VOLUME = 2044,
        IDC_HIGH_LOST = 1022,
        IDC_AEC = 1048,
        IDC_ANS = 1049,
        IDC_AGC = 1050,
        IDC_LOCAL_PLAY = 1051,
        IDC_USE_TCP = 1107,
        IDC_VIDEO_DEVICE = 1066,
        IDC_VIDEO_INPUT = 1029,
        IDC_VIDEO_PROPERTY = 1091,
        IDC_ENCODER = 1027,
        IDC_VIDEO_SIZE = 1040,
        IDC_LEVEL = 1060,
        IDC_MAX_LEVEL = 1090,
        IDC_FRAME_RATE = 1025,
        IDC_NET_STATUS = 1089,
        IDC_PTZ_PORT = 1052,
        IDC_PTZ_TYPE = 1053,
        IDC_DEFAULTS = 1092,
        IDC_APPLY = 1015,
        IDC_CANCEL = 1016,
        // Hidden, disabled, still carrying values.
        IDC_ENCODE_MODE = 2030,
        IDC_KEY_INTERVAL = 1032,
        IDC_FIRST_SEL = 1067,
    };
    // The label beside a list or a number carries that control's id plus this.
    static constexpr int kLabelIdBase = 10000;

    // media and clock: the engine and the system clock unless a test gives its own.
    explicit CDlgDevice(QWidget* parent, IDeviceMedia* media = nullptr, qv::IClock* clock = nullptr);
    ~CDlgDevice() override;

    DWORD m_dwUserID = 0;
    void SetConfCommand(IConfCommand* command) { m_pCommand = command; }
    // Where the own devices, a failed camera and the last camera gone are reported.
    void SetHost(IDeviceDialogHost* host) { m_pHost = host; }
    void SetMediaControls(IConfMediaControl** controls);
    // Whether audio capture started, and bit i for each camera i that captures.
    void StartAVCapture(BYTE* audio, BYTE* videoMask);
    void StopAVCapture();
    // mediaId: user id + camera 0..3. The own user edits the local configuration; any
    // other member's settings are asked for.
    void ShowDeviceParam(WORD mediaId);
    void OnHandleGetParam(WORD sender);
    // Need exactly 2,849 and 87 bytes. An answer counts only from the member asked, while
    // the dialog waits for it.
    void OnHandleRespParam(WORD sender, const BYTE* data, int length);
    void OnHandleSetParam(WORD sender, const BYTE* data, int length);
    void ControlCamera(int camera, BYTE command);
    // Any thread: the change is kept by value and applied on the UI thread.
    void DelayChangeVideoSize(WORD mediaId, int sizeType);
    // The video-properties button: the property page of the selected camera.
    void ShowVideoProperty();
    void RestoreDefaults();
    void Apply();
    void Cancel();
    void UpdateLanguage() override;
    void UpdateSkin() override;

    CDeviceCapture& Capture() { return m_capture; }
    bool IsRemote() const { return m_remote; }
    bool AwaitsAnswer() const { return m_awaitingAnswer; }
    WORD TargetUser() const { return m_targetUser; }
    int ParamAnswers() const { return m_paramAnswers; }
    int CameraCommands() const { return m_cameraCommands; }
    // Settings records of the right size that reached the dialog.
    int SetParams() const { return m_setParams; }
    // Answers taken into the dialog.
    int RespParams() const { return m_respParams; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // IDeviceView
    void SetLocalDevices(BYTE videoMask, BYTE audio, BYTE videoCount, BYTE videoIndex, BYTE audioCount,
                         BYTE audioIndex) override;
    void ReportVideoFailure(WORD mediaId) override;
    void ShowNoCameraLeft() override;

    void BuildControls();
    void PlaceControls();
    void SetDefaultTexts();
    void FillFixedLists();
    void FillNetworkList();
    void FillLevelLists();
    void FillDeviceLists(const ST_DEVICE_NAMES& names);
    void FillCameraLists(int camera);
    void ClearControls();
    void ExchangeConfig(ST_DEVICE_CONFIG& config, bool store);
    void UpdateDataVideoParam(int camera, ST_DEVICE_CONFIG& config, bool store);
    void OnCameraSelected(int index);
    void LoadConfig();

    void ArmSizeTimer();
    void OnSizeTimer();
    CSkinComboBox* List(int id) const;
    QCheckBox* Box(int id) const;

    std::unique_ptr<CEngineDeviceMedia> m_engine;
    IDeviceMedia& m_media;
    CDeviceConfigIni m_ini;
    CDeviceCapture m_capture;
    CVideoSizeChanges m_sizeChanges;
    QTimer m_sizeTimer;
    IConfCommand* m_pCommand = nullptr;
    IDeviceDialogHost* m_pHost = nullptr;

    CTransparentStatic* m_title = nullptr;
    std::vector<CTransparentStatic*> m_labels;
    std::vector<CSkinComboBox*> m_lists;
    std::vector<QCheckBox*> m_boxes;
    QSpinBox* m_frameRate = nullptr;
    QSpinBox* m_keyInterval = nullptr;
    QPushButton* m_property = nullptr;
    QPushButton* m_defaults = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    QPoint m_dragOffset;

    bool m_remote = false;
    bool m_awaitingAnswer = false;
    WORD m_targetUser = 0;
    int m_targetCamera = 0;
    // The camera whose values the video controls show.
    int m_shownCamera = -1;
    bool m_filling = false;
    std::array<std::vector<std::string>, kMaxCameras> m_remoteInputs;
    std::array<std::vector<std::string>, kMaxCameras> m_remoteSizes;

    int m_paramAnswers = 0;
    int m_cameraCommands = 0;
    int m_setParams = 0;
    int m_respParams = 0;
};
