/*
 * Connects the device dialog to the room and the window. Relayed requests, answers, settings and
 * camera commands are handed to the dialog, if one is attached. Commands for the own cameras go to
 * the dialog; commands for another member's cameras are sent to that member as user data. The last
 * device state reported to the room is cached in m_local, so the room and the window hear only of
 * changes. The dialog and layout pop-up are held by QPointer, so every call made after either one
 * is deleted does nothing.
 */
#include "client/main/DeviceController.h"

#include <cstdio>

#include "client/panels/ClientMessage.h"
#include "client/room/IConfCommand.h"
#include "client/panels/DlgDevice.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "confmgr/IConfManager.h"
#include "media/control/AudioStream.h"
#include "media/control/QVMedia.h"

CDeviceController::CDeviceController(IDeviceHost& host, IConfCommand& command, IConfNotify& conference, QWidget& window,
                                     CRelayTable& relay)
    : m_host(host), m_command(command), m_conference(conference), m_window(window)
{
    // Registered in the constructor, so relayed device data reaches the receiver methods from
    // construction on.
    RegisterDeviceRelay(relay, *this);
}

void CDeviceController::AttachDialog(CDlgDevice* dialog, QWidget* layoutPopup)
{
    // A null dialog detaches the controller; after that every dialog call below is skipped.
    m_dialog = dialog;
    m_layoutPopup = layoutPopup;
    if (m_dialog == nullptr)
        return;
    m_dialog->SetConfCommand(&m_command);
    m_dialog->SetHost(this);
}

void CDeviceController::SetOwnUserId(WORD userId)
{
    m_ownUserId = userId;
    // The dialog keeps its own copy of the id; a dialog attached later does not get it until
    // SetOwnUserId runs again.
    if (m_dialog)
        m_dialog->m_dwUserID = userId;
}

void CDeviceController::SetLocalDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                                        BYTE audioDevicesCount, BYTE audioDeviceIndex)
{
    // Example: with a cached hasAudio of 1, passing hasAudio 255 keeps 1 and passing 0 stores 0.
    // hasVideo bypasses this, so a 255 there is stored as it is.
    auto keep = [](BYTE value, BYTE cached) { return value == 255 ? cached : value; };
    const LocalDevices now{hasVideo,
                           keep(hasAudio, m_local.hasAudio),
                           keep(videoDevicesCount, m_local.videoDevicesCount),
                           keep(videoDeviceIndex, m_local.videoDeviceIndex),
                           keep(audioDevicesCount, m_local.audioDevicesCount),
                           keep(audioDeviceIndex, m_local.audioDeviceIndex)};
    // An unchanged state reaches neither the window nor the room.
    if (now == m_local)
        return;
    m_local = now;
    m_host.ShowOwnDevices(now.hasVideo, now.hasAudio, now.videoDevicesCount, now.videoDeviceIndex,
                          now.audioDevicesCount, now.audioDeviceIndex);
    m_command.UpdateDevice(now.hasVideo, now.hasAudio, now.videoDevicesCount, now.videoDeviceIndex,
                           now.audioDevicesCount, now.audioDeviceIndex);
}

void CDeviceController::CameraControl(WORD mediaId, BYTE command)
{
    const WORD member = MemberOfMedia(mediaId);
    const BYTE camera = static_cast<BYTE>(mediaId % kCamerasPerMember);
    // The own camera is steered locally through the dialog. For any other owner, a two-byte body
    // of camera and command is sent to that member.
    if (member == m_ownUserId) {
        if (m_dialog)
            m_dialog->ControlCamera(camera, command);
        return;
    }
    const BYTE body[2] = {camera, command};
    m_command.SendUserData(member, TD_CAMERA_CONTROL, body, sizeof(body));
}

void CDeviceController::ShowDeviceParam(WORD mediaId)
{
    if (m_dialog)
        m_dialog->ShowDeviceParam(mediaId);
}

void CDeviceController::DelayChangeVideoSize(WORD mediaId, int sizeType)
{
    if (m_dialog)
        m_dialog->DelayChangeVideoSize(mediaId, sizeType);
}

void CDeviceController::StartCapture(IConfMediaControl** controls, BYTE* audio, BYTE* videoMask)
{
    if (m_dialog == nullptr)
        return;
    m_dialog->SetMediaControls(controls);
    m_dialog->StartAVCapture(audio, videoMask);
}

void CDeviceController::StopCapture()
{
    if (m_dialog)
        m_dialog->StopAVCapture();
}

std::string CDeviceController::AudioFailureText(CAudioStream* stream) const
{
    std::string text = LoadLangString("IDS_AUDIOINERROR");
    if (stream == nullptr || m_dialog == nullptr)
        return text;
    // The failing device is the capture configuration's audio index. If that index is not below
    // the device count, or the name lookup returns 0, the name becomes "#" plus the index, for
    // example "#2".
    const int device = m_dialog->Capture().Config().bAudioCapture;
    char name[128] = {};
    if (device >= QVMedia_Audio_GetCapDevicesCount() ||
        QVMedia_Audio_GetCapDeviceName(static_cast<unsigned>(device), name, sizeof name) == 0)
        std::snprintf(name, sizeof name, "#%d", device);
    text += std::string(": ") + name;
    // The sound system's reason is added in parentheses only when it is non-empty.
    const std::string why = stream->DeviceError(true, device);
    if (!why.empty())
        text += " (" + why + ")";
    WriteTrace("QMainFrame::MediaInit audio %s\n", text.c_str());
    return text;
}

// ---------------------------------------------------------------- relayed data

void CDeviceController::OnDeviceParamRequest(WORD sender)
{
    if (m_dialog)
        m_dialog->OnHandleGetParam(sender);
}

void CDeviceController::OnDeviceParamAnswer(const DeviceParamAnswer& answer)
{
    if (m_dialog)
        m_dialog->OnHandleRespParam(answer.sender, answer.body.data(), static_cast<int>(answer.body.size()));
}

void CDeviceController::OnDeviceParamSet(const DeviceParamSet& settings)
{
    if (m_dialog)
        m_dialog->OnHandleSetParam(settings.sender, settings.body.data(), static_cast<int>(settings.body.size()));
}

void CDeviceController::OnCameraControl(const CameraCommand& command)
{
    if (m_dialog)
        m_dialog->ControlCamera(command.camera, command.command);
}

// ---------------------------------------------------------------- the dialog's reports

void CDeviceController::ReportVideoFailure(WORD mediaId)
{
    // A camera that failed is closed the same way as a video answer of 0 from the room.
    m_conference.OnRecvVideo(mediaId, 0, 0);
}

void CDeviceController::ShowNoCameraLeft()
{
    ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_MES21"), 0, &m_window);
}

void CDeviceController::HideLayoutPopup()
{
    // Hidden only when it is still alive and shown.
    if (m_layoutPopup && m_layoutPopup->isVisible())
        m_layoutPopup->hide();
}
