#include "client/panels/DlgDevice.h"

#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <vector>

#include "client/devices/EngineDeviceMedia.h"
#include "client/main/ClientSettings.h"
#include "client/main/IConfCommand.h"
#include "client/main/MainFrame.h"
#include "client/panels/DlgCameraProperty.h"
#include "client/room/RoomRules.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "platform/Clock.h"

CDlgDevice::CDlgDevice(QWidget* parent, IDeviceMedia* media, qv::IClock* clock)
    : CPanelWindow(kDialogId, parent),
      m_engine(media ? nullptr : std::make_unique<CEngineDeviceMedia>()),
      m_media(media ? *media : static_cast<IDeviceMedia&>(*m_engine)),
      m_ini(g_strProgramIni),
      m_capture(m_media, *this, m_ini, g_clientSettings.useTcp),
      m_sizeChanges(clock ? *clock : qv::DefaultClock())
{
    m_capture.SetPTZFactory(SystemPTZFactory());
    resize(422, 473);
    m_property = new QPushButton(this);
    SetCtrlId(m_property, IDC_VIDEO_PROPERTY);
    m_property->setGeometry(300, 200, 100, 24);
    connect(m_property, &QPushButton::clicked, this, &CDlgDevice::ShowVideoProperty);
    m_sizeTimer.setSingleShot(true);
    m_sizeTimer.setObjectName(QString::number(kSizeChangeTimer));
    connect(&m_sizeTimer, &QTimer::timeout, this, &CDlgDevice::OnSizeTimer);
    UpdateLanguage();
    m_capture.LoadConfig();
}

CDlgDevice::~CDlgDevice() = default;

void CDlgDevice::UpdateLanguage()
{
    LocalizeDialog(this, kDialogId);
    m_property->setText(QString::fromStdString(LoadLangString("IDS_VA")));
    for (CDlgCameraProperty* page : findChildren<CDlgCameraProperty*>(Qt::FindDirectChildrenOnly))
        page->UpdateLanguage();
}

void CDlgDevice::SetMediaControls(IConfMediaControl** controls)
{
    if (m_engine)
        m_engine->SetMediaControls(controls);
}

void CDlgDevice::StartAVCapture(BYTE* audio, BYTE* videoMask)
{
    m_capture.SetOwnUserId(static_cast<WORD>(m_dwUserID));
    m_capture.StartAVCapture(audio, videoMask);
}

void CDlgDevice::StopAVCapture()
{
    CDlgCameraProperty::CloseAll(this);
    m_capture.StopAVCapture();
}

void CDlgDevice::ShowDeviceParam(WORD mediaId)
{
    WriteTrace("CDlgDevice::ShowDeviceParam %d\n", mediaId);
    const int camera = mediaId & 3;
    const WORD user = static_cast<WORD>(mediaId - camera);
    if (user != static_cast<WORD>(m_dwUserID)) {
        m_property->setEnabled(false);
        if (m_pCommand)
            m_pCommand->SendUserData(user, TD_GET_PARAM, nullptr, 0);
        show();
        return;
    }
    ST_DEVICE_CONFIG& edit = m_capture.EditCopy();
    edit = m_capture.Config();
    edit.bCapture = static_cast<BYTE>(camera < edit.bVideoCount ? camera : 0);
    m_shownCamera = edit.bCapture;
    m_property->setEnabled(edit.bVideoCount > 0);
    show();
    raise();
}

int CDlgDevice::SelectedCamera() const
{
    return m_shownCamera;
}

void CDlgDevice::ShowVideoProperty()
{
    if (ICaptureCamera* camera = m_media.Camera(SelectedCamera()))
        camera->ShowPropertyPage(static_cast<QWidget*>(this));
}

void CDlgDevice::OnHandleGetParam(WORD sender)
{
    if (m_pCommand == nullptr) {
        WriteTrace("CDlgDevice::OnHandleGetParam() ConfManager is Null \n");
        return;
    }
    std::vector<BYTE> answer(kRespDeviceParamSize, 0);
    std::memcpy(answer.data(), &m_capture.Config(), sizeof(ST_DEVICE_CONFIG));
    m_pCommand->SendUserData(sender, TD_RESP_PARAM, answer.data(), kRespDeviceParamSize);
    ++m_paramAnswers;
}

void CDlgDevice::OnHandleRespParam(const BYTE* data, int length)
{
    if (data == nullptr || length != kRespDeviceParamSize) {
        WriteTrace("CDlgDevice::OnHandleRespParam receive datasize=%d, needsize=%d\n", length, kRespDeviceParamSize);
        return;
    }
}

void CDlgDevice::OnHandleSetParam(const BYTE* data, int length)
{
    if (data == nullptr || length != static_cast<int>(sizeof(ST_DEVICE_CONFIG))) {
        WriteTrace("CDlgDevice::OnHandleSetParam receive size=%d and sizeof=%d\n", length,
                   static_cast<int>(sizeof(ST_DEVICE_CONFIG)));
        return;
    }
    ++m_setParams;
    ST_DEVICE_CONFIG config;
    std::memcpy(&config, data, sizeof(config));
    m_capture.SetOwnUserId(static_cast<WORD>(m_dwUserID));
    m_capture.ApplyReceived(config);
}

void CDlgDevice::ControlCamera(int camera, BYTE command)
{
    ++m_cameraCommands;
    m_capture.ControlCamera(camera, command);
}

void CDlgDevice::DelayChangeVideoSize(WORD mediaId, int sizeType)
{
    m_sizeChanges.Push(mediaId, sizeType);
    QMetaObject::invokeMethod(this, &CDlgDevice::ArmSizeTimer, Qt::QueuedConnection);
}

void CDlgDevice::ArmSizeTimer()
{
    const int due = m_sizeChanges.NextDueIn();
    if (due >= 0 && !m_sizeTimer.isActive())
        m_sizeTimer.start(std::max(due, 1));
}

void CDlgDevice::OnSizeTimer()
{
    for (const CVideoSizeChanges::Change& change : m_sizeChanges.TakeDue())
        m_capture.ChangeVideoSize(change.mediaId, change.sizeType);
    ArmSizeTimer();
}

void CDlgDevice::SetLocalDevices(BYTE videoMask, BYTE audio, BYTE videoCount, BYTE videoIndex, BYTE audioCount,
                                 BYTE audioIndex)
{
    if (m_pFrame)
        m_pFrame->SetLocalDevices(videoMask, audio, videoCount, videoIndex, audioCount, audioIndex);
}

void CDlgDevice::ReportVideoFailure(WORD mediaId)
{
    if (m_pFrame)
        m_pFrame->OnRecvVideo(mediaId, 0, 0);
}

void CDlgDevice::ShowNoCameraLeft()
{
    // After the apply has finished: the box runs its own loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_pFrame)
                m_pFrame->ShowMessageBox("IDS_QUVELAN", "IDS_MES21", 0);
        },
        Qt::QueuedConnection);
}
