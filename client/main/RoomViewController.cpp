/*
 * Carries out what the room's rules ask of the window by passing each request on to the host's
 * panels, the main media control, the video rotation, the layout sync or the attached features,
 * and skips any panel the host reports as null. When a member arrives, the chat, the list, the
 * rotation and the member count are updated, and the online pop-up and sound are queued to run
 * after the call returns. When a member leaves, his name is read before the chat and the list drop
 * him; then his cameras are stopped and the features tied to him are ended. Presenter and
 * room-mode changes clear what the layout sync remembers, so the whole arrangement is sent again.
 * The text and member methods dereference m_features without checking it, so AttachFeatures must
 * have run before the room calls.
 */
#include "client/main/RoomViewController.h"

#include <QProcess>
#include <algorithm>
#include <cstdio>

#include "client/main/ChatController.h"
#include "client/main/FileSendController.h"
#include "client/main/MainFrameShared.h"
#include "client/main/MediaShareController.h"
#include "client/main/RecordController.h"
#include "client/main/ScreenShareController.h"
#include "client/main/StatusLines.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/DlgUserOnlinePopup.h"
#include "client/panels/DlgWhiteBoard.h"
#include "client/panels/VideoCycle.h"
#include "client/room/Room.h"
#include "client/video/LayoutSync.h"
#include "media/control/IConfMediaControl.h"
#include "platform/Paths.h"

using namespace mainframe;

// Only stores the references; the room is not read here, so it may still be under construction.
CRoomViewController::CRoomViewController(IRoomViewHost& host, CRoom& room, CVideoCycle& cycle, CLayoutSync& layoutSync,
                                         QWidget& window)
    : m_host(host), m_room(room), m_cycle(cycle), m_layoutSync(layoutSync), m_window(window)
{}

// ---------------------------------------------------------------- texts

void CRoomViewController::ShowKeyStatus(const char* key)
{
    m_features.status->ShowStatusText(Lang(key));
}

void CRoomViewController::ShowKeyStatusAndPrompt(const char* key)
{
    m_features.status->ShowStatusAndPrompt(Lang(key));
}

void CRoomViewController::ShowKeyPrompt(const char* key)
{
    m_features.status->ShowPrompt(Lang(key));
}

void CRoomViewController::ShowUserLine(const char* keyA, WORD mediaId, const char* keyB, const char* keyC)
{
    m_features.status->ShowUserStatusText(CStatusLines::UserFormat(keyA, keyB, keyC), mediaId);
}

void CRoomViewController::ShowNotice(const char* titleKey, const char* textKey)
{
    m_features.status->ShowMessageBox(titleKey, textKey, 0);
}

// ---------------------------------------------------------------- members

void CRoomViewController::AddMember(const ST_USER_INFO& user)
{
    m_features.chat->AddMember(user);
    if (CDlgUserList* list = m_host.UserList())
        list->AddUser(&user);
    m_cycle.AddUser(user.wUserID);
    // The count is shown only once the member table exists.
    if (CDlgInfoBar* infoBar = m_host.InfoBar(); infoBar && m_room.Members().Table())
        infoBar->SetUserCount(m_room.Members().Count());
    // The name is read from the fixed-size field, bounded by its size.
    const std::string name = Field(user.szUserName, sizeof(user.szUserName));
    // The name is cut to 63 characters plus the terminator. If another member arrives before the
    // queued call runs, his name overwrites this one, so the pop-up shows the latest arrival.
    std::snprintf(m_szOnlineName, sizeof(m_szOnlineName), "%s", name.c_str());
    // The call is queued on m_queue, so it runs on a later pass of the event loop and is dropped
    // if this controller is destroyed first.
    QMetaObject::invokeMethod(
        &m_queue, [this] { OnMemberOnline(); }, Qt::QueuedConnection);
}

void CRoomViewController::OnMemberOnline()
{
    // The sound plays only when it is enabled and the file exists; startDetached does not wait for
    // the player.
    if (g_clientSettings.showSound && qv::FileExists(g_clientSettings.soundFile))
        QProcess::startDetached("aplay", {"-q", QString::fromStdString(g_clientSettings.soundFile)});
    CDlgUserOnlinePopup* popup = m_host.OnlinePopup();
    if (g_clientSettings.showPopDlg && popup) {
        const QRect main = m_window.geometry();
        popup->SetText(m_szOnlineName);
        // This puts a 200 by 100 pop-up flush with the window's bottom-right corner. For example,
        // with a window spanning x 0..799, right() is 799, so x = 800 - 200 = 600 and the pop-up
        // covers 600..799.
        popup->setGeometry(main.right() + 1 - 200, main.bottom() + 1 - 100, 200, 100);
        popup->show();
        popup->raise();
        popup->StartHideTimer(5000);
    }
}

void CRoomViewController::RemoveMember(WORD userId)
{
    CDlgUserList* list = m_host.UserList();
    // Named while the member table and the member list still hold him.
    std::string name = m_features.status->UserName(userId);
    // Falls back to the list row's name when the status lines no longer know the member.
    if (name.empty() && list)
        if (const ST_USER_LIST_ITEM* row = list->FindUser(userId))
            name = Field(row->szUserName, sizeof(row->szUserName));
    m_features.chat->RemoveMember(userId);
    if (list)
        list->RemoveUser(userId);
    // A member's cameras have consecutive media ids starting at his user id, so ids userId through
    // userId + kCamerasPerMember - 1 are stopped.
    for (int k = 0; k < kCamerasPerMember; ++k)
        m_host.MediaVideoStop(static_cast<WORD>(userId + k));
    m_features.screenShare->OnMemberLeft(userId);
    m_cycle.RemoveUser(userId);
    m_features.fileSend->OnMemberLeft(userId);
    // The full-screen video may have been the leaver's.
    m_host.EndFullScreenVideo();
    // The member is still counted while the table reports his leaving.
    if (CDlgInfoBar* infoBar = m_host.InfoBar(); infoBar && m_room.Members().Table())
        infoBar->SetUserCount(std::max(0, m_room.Members().Count() - 1));
    // With a name, both the name and the id fill the format; otherwise only the id is shown.
    if (!name.empty()) {
        m_features.status->ShowStatusText(
            FormatLang(CStatusLines::UserFormat("IDS_USER", "IDS_LOGOUT"), {name, std::to_string(userId)}));
    } else {
        // EscapePercent keeps a % in the translated texts from being read as a format directive;
        // the id fills the (%d).
        const std::string format = EscapePercent(Lang("IDS_USER")) + "(%d) " + EscapePercent(Lang("IDS_LOGOUT"));
        m_features.status->ShowStatusText(FormatLang(format, {std::to_string(userId)}));
    }
}

void CRoomViewController::UpdateMember(const ST_USER_INFO& user)
{
    // The rotation learns the present cameras.
    m_cycle.RemoveUser(user.wUserID);
    // Removing and then re-adding the member makes the rotation rebuild his entry from his current
    // cameras.
    m_cycle.AddUser(user.wUserID);
    if (CDlgUserList* list = m_host.UserList())
        list->UpdateUser(&user);
}

void CRoomViewController::StopMemberCamera(WORD mediaId)
{
    m_host.MediaVideoStop(mediaId);
    if (CDlgUserList* list = m_host.UserList()) {
        // The list marks the camera as off and as not received.
        list->SetVideoState(mediaId, 0);
        list->SetRecvVideo(mediaId, FALSE);
    }
}

// ---------------------------------------------------------------- the member list

void CRoomViewController::SetUserSpeakStatus(WORD userId, BYTE status)
{
    if (CDlgUserList* list = m_host.UserList())
        list->SetUserSpeakStatus(userId, status);
}

void CRoomViewController::SetUserLeadingStatus(WORD userId, BYTE status)
{
    if (CDlgUserList* list = m_host.UserList())
        list->SetUserLeadingStatus(userId, status);
}

void CRoomViewController::SetUserType(WORD userId, BYTE userType)
{
    if (CDlgUserList* list = m_host.UserList())
        list->SetUserType(userId, userType);
}

BYTE CRoomViewController::ShownSpeakStatus(WORD userId)
{
    CDlgUserList* list = m_host.UserList();
    // Without a member list, kSpeakNone is returned.
    return list ? list->GetUserSpeakStatus(userId) : kSpeakNone;
}

// ---------------------------------------------------------------- the own states

void CRoomViewController::ShowOwnSpeakStatus(BYTE status)
{
    if (CDlgControlPanel* panel = m_host.ControlPanel())
        panel->SetSpeakState(status);
}

void CRoomViewController::ShowOwnLeadingStatus(BYTE status)
{
    if (CDlgControlPanel* panel = m_host.ControlPanel())
        panel->SetLeadingState(status);
    // A presenter again later sends the whole arrangement.
    if (status != kPresenter)
        m_layoutSync.ForgetLastSent();
}

void CRoomViewController::ShowOwnUserType(BYTE userType)
{
    if (CDlgControlPanel* panel = m_host.ControlPanel())
        panel->SetUserType(userType);
}

void CRoomViewController::ShowRoomMode(BYTE mode)
{
    if (CDlgControlPanel* panel = m_host.ControlPanel())
        panel->SetConfMode(mode);
    // Chair mode begins under this presenter: the members get the whole arrangement.
    if (mode == kRoomModeChair && m_room.Rights().IsPresenter()) {
        // Both the received and the last-sent arrangement are forgotten, so the next sync starts
        // from the full state.
        m_layoutSync.ForgetReceived();
        m_layoutSync.ForgetLastSent();
    }
}

// ---------------------------------------------------------------- audio of the main media control

void CRoomViewController::EnableSpeak(bool enable)
{
    if (IConfMediaControl* control = m_host.MainMediaControl())
        control->EnableSpeak(enable ? TRUE : FALSE);
}

void CRoomViewController::StartRecvAudio(WORD userId, DWORD speakParam)
{
    if (IConfMediaControl* control = m_host.MainMediaControl())
        control->StartRecvAudio(userId, speakParam);
}

void CRoomViewController::StopRecvAudio(WORD userId)
{
    if (IConfMediaControl* control = m_host.MainMediaControl())
        control->StopRecvAudio(userId);
}

// ---------------------------------------------------------------- whiteboard, documents, layout

void CRoomViewController::GrantEditRight(bool edit, bool refresh)
{
    if (CDlgFileList* files = m_host.FileList())
        files->EnableEdit(edit ? TRUE : FALSE, refresh ? TRUE : FALSE);
    if (CDlgWhiteBoard* whiteboard = m_host.WhiteBoard())
        whiteboard->EnableDraw(edit ? TRUE : FALSE);
}

void CRoomViewController::SetWhiteboardMode(int mode)
{
    if (CDlgWhiteBoard* whiteboard = m_host.WhiteBoard())
        whiteboard->SetPointerSync(mode != 0 ? TRUE : FALSE);
}

int CRoomViewController::CurrentMainDisplay() const
{
    return m_host.MainDisplay();
}

void CRoomViewController::ShowOnMainDisplay(int display)
{
    m_host.SetMainDisplay(display);
}

void CRoomViewController::FollowLayoutState(const BYTE* state)
{
    // state must hold kLayoutStateSize bytes; that fixed length is passed on.
    m_host.ApplyLayoutState(state, kLayoutStateSize);
}

void CRoomViewController::SendOwnLayoutState()
{
    // The host queues the send rather than sending at once.
    m_host.PostLayoutSync();
}

// ---------------------------------------------------------------- presenter changes

void CRoomViewController::HideScreenFrame(bool hide)
{
    m_host.HideScreenFrame(hide ? TRUE : FALSE);
}

void CRoomViewController::StopOwnMediaShare()
{
    m_features.mediaShare->StopMediaShare();
}

void CRoomViewController::StopOwnScreenBroadcast()
{
    m_features.screenShare->StopScreenBroadcast();
}

void CRoomViewController::StopViewingShares()
{
    // Stops both viewing a screen broadcast and receiving a media share.
    m_features.screenShare->StopViewing();
    m_features.mediaShare->StopReceiving();
}

void CRoomViewController::StopVideoRotation()
{
    m_cycle.Stop();
}

void CRoomViewController::EndFullScreen()
{
    m_host.LeaveFullScreen();
}

void CRoomViewController::StopConferenceRecording()
{
    // The result is ignored, since StopRecordConf always returns 1.
    m_features.record->StopRecordConf();
}

// ---------------------------------------------------------------- the own devices

void CRoomViewController::ShowOwnDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                                         BYTE audioDevicesCount, BYTE audioDeviceIndex)
{
    // The speak button follows whether the own audio device is present.
    if (CDlgControlPanel* panel = m_host.ControlPanel())
        panel->EnableSpeak(hasAudio);
    if (CDlgUserList* list = m_host.UserList())
        list->SetOwnDevices(hasVideo, hasAudio, videoDevicesCount, videoDeviceIndex, audioDevicesCount,
                            audioDeviceIndex);
}
