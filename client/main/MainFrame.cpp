/*
 * Builds the conference window's feature controllers, wires them to the panels once those exist,
 * logs into the room's servers, drives the manager's receive poll and tears everything down. The
 * constructor links the controllers to each other and to m_room; OnPanelsCreated then attaches the
 * panels and runs Init, which registers the sinks, fills the member list and starts the 50 ms poll
 * timer. InitEx logs into the screen, media, whiteboard and media-share servers in that order.
 * DoOnTime dispatches within a time budget, and Release undoes everything once, putting off the
 * manager's own release while a poll is dispatching.
 */
#include "client/main/MainFrame.h"
#include "client/main/ControlPanelHost.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/devices/DeviceRules.h"
#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/main/MainFrameShared.h"
#include "client/main/UserListHost.h"
#include "client/panels/DlgAudioPanel.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/DlgManagePCGroup.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgRemoteControl.h"
#include "client/panels/DlgRoomTransfer.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/DlgWhiteBoard.h"
#include "client/panels/Qdlgbase.h"
#include "common/TraceLog.h"
#include "confmgr/ChairRefusal.h"
#include "confmgr/KickCause.h"
#include "media/control/AudioStream.h"
#include "media/control/QVMedia.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

// Lifecycle (construction, Init, InitEx, the poll, Release), the shared text helpers and
// the room information's notifications that only the window shows.

using namespace mainframe;

namespace {

// Cleared by the destructor only while it still points at that frame, so Instance returns null
// before any frame is built and after it is destroyed.
QMainFrame* s_instance = nullptr;

}  // namespace

QMainFrame* QMainFrame::Instance()
{
    return s_instance;
}

// Members are built in declaration order, not in the order written here: m_roomView and
// m_pControlPanelHost come before m_room, so the room view is handed a reference to a room whose
// constructor has not yet run, and m_room then takes the finished view.
QMainFrame::QMainFrame(QWidget* parent)
    : QDlgMain(parent),
      m_roomView(std::make_unique<CRoomViewController>(static_cast<IRoomViewHost&>(*this), m_room, m_videoCycle,
                                                       m_layoutSync, *this)),
      m_pControlPanelHost(std::make_unique<CControlPanelHost>(*this)),
      m_room(*m_roomView, *this,
             [this](WORD userId, const ST_PRIVATE_GROUP_INFO& info) { SetPrivateGroupInfo(userId, info); })
{
    s_instance = this;
    // The room-switch program defaults to Roomhop in the executable's folder; SetRoomSwitchProgram
    // can replace it later.
    m_strRoomhop = qv::GetExeDir() + "Roomhop";
    // Registered here, before Init starts the poll timer, so the relayed kinds have their receiver
    // before the first PollRecv.
    m_room.RegisterRelayKinds(*this);
    // The presenter's layout for a newcomer may come before the member list names him.
    m_room.Relay().WaitForSender(TD_LAYOUT_STATE);
    IShareHost& shareHost = *this;
    IRecordHost& recordHost = *this;
    // The media share is built before the recorder, which takes it; m_pLayoutRecord aliases the
    // recorder and is the first thing the destructor clears.
    m_pMediaShare = std::make_unique<CMediaShareController>(shareHost, *this, m_room);
    m_pRecord = std::make_unique<CRecordController>(recordHost, *m_pMediaShare, this);
    m_pScreenShare = std::make_unique<CScreenShareController>(shareHost, *this, m_room);
    m_pLayoutRecord = m_pRecord.get();
    IConfCommand& command = *this;
    m_chat = std::make_unique<CChatController>(static_cast<IChatHost&>(*this), *this, m_room.Relay());
    // The status lines take the chat controller and the member list, so the chat controller must
    // exist first; prompts go back to ShowPrompt.
    m_status = std::make_unique<CStatusLines>(*m_chat, m_room.Members(), *this,
                                              [this](const std::string& text) { ShowPrompt(text); });
    // The room view serves as the device controller's host, while this frame supplies the commands
    // and notifications.
    m_devices = std::make_unique<CDeviceController>(static_cast<IDeviceHost&>(*m_roomView), command,
                                                    static_cast<IConfNotify&>(*this), *this, m_room.Relay());
    m_fileSend = std::make_unique<CFileSendController>(static_cast<IFileSendHost&>(*this), command, m_room.Relay(),
                                                       m_room.Members());
    // Devices, screen share and media share must already exist, because the video window
    // controller keeps their pointers; the rotation gets it as host only afterwards.
    m_videoWindows = std::make_unique<CVideoWindowController>(
        static_cast<IVideoAreaHost&>(*this), static_cast<ICommandTarget&>(*this), static_cast<IConfNotify&>(*this),
        m_room, m_videoCycle,
        CVideoWindowController::Features{m_devices.get(), m_pScreenShare.get(), m_pMediaShare.get()}, *this);
    m_videoCycle.SetHost(m_videoWindows.get());
    m_roomView->AttachFeatures(
        {m_status.get(), m_chat.get(), m_pScreenShare.get(), m_pMediaShare.get(), m_fileSend.get(), m_pRecord.get()});
    // Only the main media control (kind 0) is made here; the extra cameras' controls (kind 1) come
    // in MediaInit. A null result leaves m_pMainMediaControl null, which MediaInit reports with
    // IDS_MULTIERROR.
    m_pMediaControl[0] = QVMedia_CreateMediaControl(0);
    m_pMainMediaControl = m_pMediaControl[0];
    if (m_pMainMediaControl)
        m_pMainMediaControl->SetNotify(static_cast<IConfMediaNotify*>(this));
}

QMainFrame::~QMainFrame()
{
    m_videoCycle.Stop();  // its worker calls this frame
    // Release kills the poll timer on every call but tears down only once, so this is harmless
    // after an earlier release.
    Release();
    // The controllers go before the main dialog's panels: nothing may reach them after.
    m_pLayoutRecord = nullptr;
    if (m_pDlgChat)
        m_pDlgChat->SetRecord(nullptr);
    m_pScreenShare->AttachPanels(nullptr, nullptr);
    if (m_pDlgRemoteControl)
        m_pDlgRemoteControl->SetHost(nullptr);
    m_pMediaShare->AttachPanel(nullptr);
    if (m_pDlgMediaShare)
        m_pDlgMediaShare->SetHost(nullptr);
    // The check keeps a later frame's registration if an earlier frame is destroyed after it.
    if (s_instance == this)
        s_instance = nullptr;
}

void QMainFrame::ConnectControlPanel()
{
    // Without a control panel nothing is connected, and the host object stays unused.
    if (!m_pDlgControl)
        return;
    m_pDlgControl->SetConfCommand(this);
    m_pDlgControl->SetHost(m_pControlPanelHost.get());
    // The main dialog carries out the menus' commands.
    m_pDlgControl->SetCommandTarget(this);
}

void QMainFrame::OnConferenceChanged()
{
    // Hands the room the manager and conference info the base currently holds; either may be null.
    m_room.SetConference(m_pUserManager, m_pConfInfo);
}

// ---------------------------------------------------------------- lifecycle

void QMainFrame::OnPanelsCreated()
{
    // The panels get their hosts and controllers before Init, which adds the members to the list
    // and chat and starts the poll.
    for (Qdlgbase* window : m_pVideoWnd)
        if (window)
            window->SetHost(m_videoWindows.get());
    m_chat->AttachPanel(Chat(), *this, m_pUserManager, m_pRecord.get());
    m_devices->AttachDialog(Device(), LayoutPopup());
    m_fileSend->AttachPanel(FileTransfer());
    m_pMediaShare->AttachPanel(m_pDlgMediaShare);
    m_pScreenShare->AttachPanels(m_pDlgScreenShare, m_pDlgRemoteControl);
    if (m_pDlgRoomTransfer)
        m_pDlgRoomTransfer->SetCommand(this);
    ConnectControlPanel();
    Init();
    // The buffer is zeroed and one byte is held back, so the text stays terminated even when
    // GetMarqueeText fills the rest; only the returned number of GBK bytes is converted to UTF-8,
    // and a length of 0 or less leaves the info bar's marquee as it was.
    char marquee[260] = {};
    const int length = GetMarqueeText(marquee, sizeof(marquee) - 1);
    if (length > 0 && m_pDlgInfoBar)
        m_pDlgInfoBar->SetMarqueeText(qv::GbkToUtf8(std::string(marquee, static_cast<std::size_t>(length))));
}

int QMainFrame::Init()
{
    m_devices->SetOwnUserId(GetMyUserID());
    // Field reads the fixed-size name field; without conference info the name is empty and the
    // user count below is 0.
    const std::string confName = m_pConfInfo ? Field(m_pConfInfo->szConfName, sizeof(m_pConfInfo->szConfName)) : "";
    if (m_pDlgInfoBar) {
        m_pDlgInfoBar->SetConfName(confName);
        m_pDlgInfoBar->SetUserCount(m_pUserManager ? m_pUserManager->GetUserCount() : 0);
    }
    WriteTrace("QMainFrame::Init 8\n");
    if (m_pDlgControl) {
        m_pDlgControl->SetConfMode(m_pConfInfo ? m_pConfInfo->bConfMode : 0);
        m_pDlgControl->SetLeadingState(GetMyLeadingStatus());
        m_pDlgControl->SetUserType(m_room.Members().OwnUserType());
    }
    if (m_pDlgUserList)
        m_pDlgUserList->SetOwner(GetMyUserID(), this, std::make_shared<CUserListHost>(*this));
    if (m_pUserManager)
        m_pUserManager->SetNotify(this);
    if (m_pConfManager)
        m_pConfManager->SetNotify(this);
    // A copy of the member records taken now; each one goes to the user list, when there is one,
    // and always to the chat.
    const std::vector<ST_USER_INFO> users = m_room.Members().All();
    WriteTrace("当前有 %d 个用户!\n", static_cast<int>(users.size()));
    for (const ST_USER_INFO& user : users) {
        if (m_pDlgUserList)
            m_pDlgUserList->AddUser(&user);
        m_chat->AddMember(user);
    }
    // The poll timer that DoOnTime and Release kill; it starts only after the sinks and lists are
    // set up.
    SetTimer(kPollTimer, 50);
    // Without conference info the share panels get conference id 0.
    CreateSharePanels(this, this, m_pConfInfo ? m_pConfInfo->dwConfeID : 0);
    // The edit right comes from the room's rules and is granted without a refresh.
    SetEditRight(m_room.Rights().MayEdit() ? TRUE : FALSE, FALSE);
    if (m_pConfInfo)
        ShowStatusText(FormatLang(Lang("IDS_LOGINWHICHSERVER"),
                                  {Field(m_pConfInfo->szAVServerIP, sizeof(m_pConfInfo->szAVServerIP))}));
    WriteTrace("QMainFrame::Init 10\n");
    return 0;
}

void QMainFrame::SetEditRight(BOOL edit, BOOL refresh)
{
    // Converts the BOOL pair to bool for the room view, so any nonzero value counts as true.
    m_roomView->GrantEditRight(edit != FALSE, refresh != FALSE);
}

void QMainFrame::InitEx()
{
    // Once released, no server login starts again; each step below is bracketed by trace lines
    // with the tick count.
    if (m_bHasRelease)
        return;
    WriteTrace("QMainFrame::InitEx RCLogin Begin %u \n", qv::GetTickCount());
    m_pScreenShare->Login();
    WriteTrace("QMainFrame::InitEx RCLogin End %u \n", qv::GetTickCount());
    WriteTrace("QMainFrame::InitEx MediaInit Begin %u \n", qv::GetTickCount());
    MediaInit();
    WriteTrace("QMainFrame::InitEx MediaInit End %u \n", qv::GetTickCount());
    WriteTrace("QMainFrame::InitEx WBLogin Begin %u \n", qv::GetTickCount());
    WBLogin();
    WriteTrace("QMainFrame::InitEx WBLogin End %u \n", qv::GetTickCount());
    m_pMediaShare->Login();
}

void QMainFrame::WBLogin()
{
    // Needs both the whiteboard panel and the conference info; otherwise the whiteboard login is
    // skipped.
    if (m_pDlgWhiteBoard == nullptr || m_pConfInfo == nullptr)
        return;
    const std::string address = Field(m_pConfInfo->szWBServerIP, sizeof(m_pConfInfo->szWBServerIP));
    // A DWORD read from the conference info's raw bytes at kConfInfoWhiteboardValueOffset, not
    // from a named field; it goes to Login as the fourth argument.
    const DWORD value = ReadAt<DWORD>(reinterpret_cast<const BYTE*>(m_pConfInfo), kConfInfoWhiteboardValueOffset);
    m_pDlgWhiteBoard->Login(address.c_str(), m_pConfInfo->wWBServerPort, m_pConfInfo->dwConfeID, value,
                            m_pConfInfo->dwWBPassword);
}

BOOL QMainFrame::MediaInit()
{
    WriteTrace("QMainFrame::MediaInit 1\n");
    const int cameras = CameraDeviceCount(QVMedia_Video_GetDevicesCount());
    // Extra controls fill slots 1 to 3 only: with 5 cameras, slots 1, 2 and 3 get one; with 1 or 0
    // cameras none is made, and slot 0 stays the main control.
    for (int i = 1; i < cameras && i < 4; ++i) {
        m_pMediaControl[i] = QVMedia_CreateMediaControl(1);
        if (m_pMediaControl[i])
            m_pMediaControl[i]->SetNotify(static_cast<IConfMediaNotify*>(this));
    }
    // Without a main control nothing logs in, and the extra controls made above stay in place
    // until MediaRelease.
    if (m_pMainMediaControl == nullptr) {
        ShowStatusText(Lang("IDS_MULTIERROR"));
        return FALSE;
    }
    WriteTrace("QMainFrame::MediaInit 2\n");
    m_pAudioStream = m_pMainMediaControl->GetAudioStream();
    m_pVideoLocalStream = m_pMainMediaControl->GetVideoLocalStream();
    CRecordController::AttachWindowSound(m_pAudioStream);
    BYTE audioOk = 0, videoMask = 0;
    // StartCapture fills both flags; any nonzero bit of videoMask counts as video working.
    m_devices->StartCapture(m_pMediaControl, &audioOk, &videoMask);
    const bool videoOk = videoMask != 0;
    if (audioOk)
        ShowStatusText(Lang("IDS_AUDIOOK"));
    else
        ShowClientMessage(Lang("IDS_ERROR"), m_devices->AudioFailureText(m_pAudioStream), 5, this);
    // Three outcomes: video running; cameras present but none started, which raises a message box;
    // or no camera at all, which gets only a status line.
    if (videoOk)
        ShowStatusText(Lang("IDS_VIDEOOK"));
    else if (cameras > 0)
        m_status->ShowMessageBox("IDS_ERROR", "IDS_VIDEOERROR", 5);
    else
        ShowStatusText(Lang("IDS_NOVIDEO"));
    WriteTrace("QMainFrame::MediaInit 11\n");
    // A message box above runs its own loop: the window may have been released meanwhile.
    if (m_bHasRelease || m_pConfInfo == nullptr || m_pMainMediaControl == nullptr)
        return FALSE;
    const std::string address = Field(m_pConfInfo->szAVServerIP, sizeof(m_pConfInfo->szAVServerIP));
    // Each extra camera logs in as the own id plus its slot, so with own id 100, slot 1 is 101 and
    // slot 3 is 103; all of them use the same address, port and password.
    const WORD own = GetMyUserID();
    m_pMainMediaControl->LoginMediaServer(own, address.c_str(), m_pConfInfo->wAVServerPort, m_pConfInfo->dwAVPassword);
    m_pMainMediaControl->SetTcpRelay(g_clientSettings.useTcp);
    for (int i = 1; i < cameras && i < 4; ++i) {
        if (m_pMediaControl[i] == nullptr)
            continue;
        m_pMediaControl[i]->LoginMediaServer(static_cast<WORD>(own + i), address.c_str(), m_pConfInfo->wAVServerPort,
                                             m_pConfInfo->dwAVPassword);
        m_pMediaControl[i]->SetTcpRelay(g_clientSettings.useTcp);
    }
    // The audio panel gets the stream only after the logins; MediaRelease takes it back first.
    if (m_pDlgAudio)
        m_pDlgAudio->SetAudioStream(m_pAudioStream);
    WriteTrace("QMainFrame::MediaInit 12\n");
    return TRUE;
}

void QMainFrame::MediaRelease()
{
    // The window sound and capture stop, and the audio panel lets go of the stream, before the
    // stream pointers are cleared and the controls are destroyed.
    CRecordController::DetachWindowSound();
    WriteTrace("QMainFrame::MediaRelease 0,%u\n", qv::GetTickCount());
    m_devices->StopCapture();
    if (m_pDlgAudio)
        m_pDlgAudio->SetAudioStream(nullptr);
    WriteTrace("QMainFrame::MediaRelease 1,%u\n", qv::GetTickCount());
    m_pAudioStream = nullptr;
    m_pVideoLocalStream = nullptr;
    m_pMainMediaControl = nullptr;
    // Slot 0 is the main control, so it is logged out and destroyed here too; null slots are
    // skipped, so a second call finds nothing left to do.
    for (int i = 0; i < 4; ++i) {
        if (m_pMediaControl[i] == nullptr)
            continue;
        m_pMediaControl[i]->LogoutMediaServer();
        QVMedia_DestroyMediaControl(m_pMediaControl[i]);
        m_pMediaControl[i] = nullptr;
        WriteTrace("QMainFrame::MediaRelease 2 i=%d\n", i);
    }
    WriteTrace("QMainFrame::MediaRelease 3,%u\n", qv::GetTickCount());
}

void QMainFrame::DoOnTime()
{
    // Returns when there is no manager or when a call comes in while a poll is already
    // dispatching.
    if (m_pConfManager == nullptr || m_bInPoll)
        return;
    // Each poll takes only what has already arrived (the manager's poll limit is 0), so the
    // tick ends as soon as nothing more is there; in a busy room it ends after kPollBudgetMs
    // of dispatching and the rest waits in the transport for the next tick.
    int result = 0;
    m_bInPoll = true;
    const std::uint32_t start = qv::GetTickCount();
    do {
        // Stops on a result of 0 or less, on a pending release, on a lost manager, or after the
        // budget: with kPollBudgetMs 30 and a start of 1000 ms, polling goes on only while the
        // tick is below 1030.
        result = m_pConfManager->PollRecv();
    } while (result > 0 && !m_bConfReleasePending && m_pConfManager != nullptr &&
             qv::GetTickCount() - start < kPollBudgetMs);
    m_bInPoll = false;
    // The release a sink asked for inside PollRecv runs here, once m_bInPoll is false, and the
    // recorder's tick is skipped.
    if (m_bConfReleasePending) {
        // A sink released the conference while the manager was dispatching.
        m_bConfReleasePending = false;
        ConfRelease();
        return;
    }
    m_pRecord->OnPollTick();
    // Zero or positive means a normal tick; only a negative PollRecv result ends the conference
    // below.
    if (result >= 0)
        return;
    KillTimer(kPollTimer);
    WriteTrace("QMainFrame::DoOnTime 1 nRet = %d\n", result);
    Release();
    WriteTrace("QMainFrame::DoOnTime 2\n");
    m_bQuitting = TRUE;
    // A kick already showed its own message in OnKickUser, so the disconnect box is shown only
    // otherwise.
    if (!m_bKicked)
        m_status->ShowMessageBox("IDS_ERROR", "IDS_DISCONNECT", 0);
    WriteTrace("QMainFrame::DoOnTime 4\n");
    // m_bQuitting makes CloseWithoutAsking true, so the posted close goes ahead without asking.
    PostWindowMessage(this, WM_CLOSE, 0, 0);
}

void QMainFrame::Release()
{
    // The timer is killed before the guard, so every call stops the poll, while the teardown below
    // runs only the first time.
    KillTimer(kPollTimer);
    if (m_bHasRelease) {
        WriteTrace("QMainFrame::Release m_hasRelease 12%u\n", qv::GetTickCount());
        return;
    }
    m_bHasRelease = TRUE;
    KillTimer(kInitExTimer);
    WriteTrace("QMainFrame::Release StopScreenBroadcast %u\n", qv::GetTickCount());
    // The own broadcast and the recording end before LogOutConf, while the conference connection
    // is still there.
    m_pScreenShare->StopScreenBroadcast();
    WriteTrace("QMainFrame::Release %u\n", qv::GetTickCount());
    m_pRecord->StopRecordConf();
    WriteTrace("QMainFrame::Release 0,%u\n", qv::GetTickCount());
    LogOutConf();
    WriteTrace("QMainFrame::Release 1,%u\n", qv::GetTickCount());
    ReleaseAllVideo();
    WriteTrace("QMainFrame::Release 2 %u\n", qv::GetTickCount());
    // The rotation stops after the video is released; the destructor stops it again, which it does
    // before calling Release.
    m_videoCycle.Stop();
    WriteTrace("QMainFrame::Release 3,%u\n", qv::GetTickCount());
    if (m_pDlgInfoBar)
        m_pDlgInfoBar->KillTimers();
    if (m_pDlgAudio)
        m_pDlgAudio->StopPolling();
    WriteTrace("QMainFrame::Release 4,%u\n", qv::GetTickCount());
    m_pScreenShare->Logout();
    WriteTrace("QMainFrame::Release 5,%u\n", qv::GetTickCount());
    m_pScreenShare->EndAssistance();
    WriteTrace("QMainFrame::Release 5-1,%u\n", qv::GetTickCount());
    WBRelease();
    WriteTrace("QMainFrame::Release 6,%u\n", qv::GetTickCount());
    MediaRelease();
    WriteTrace("QMainFrame::Release 7,%u\n", qv::GetTickCount());
    CloseWindows();
    WriteTrace("QMainFrame::Release 8%u\n", qv::GetTickCount());
    // While PollRecv is dispatching, ConfRelease is left to DoOnTime, which runs it right after
    // its loop.
    if (m_bInPoll)
        m_bConfReleasePending = true;
    else
        ConfRelease();
    WriteTrace("QMainFrame::Release 9,%u\n", qv::GetTickCount());
    m_pMediaShare->Logout();
    WriteTrace("QMainFrame::Release 10,%u\n", qv::GetTickCount());
    hide();
    WriteTrace("QMainFrame::Release 11,%u\n", qv::GetTickCount());
}

void QMainFrame::WBRelease()
{
    WriteTrace("QMainFrame::WBRelease 1\n");
    if (m_pDlgWhiteBoard)
        m_pDlgWhiteBoard->Logout();
    WriteTrace("QMainFrame::WBRelease 2\n");
    // The whiteboard and the document list belong to the main dialog, which ends them.
    DestroySharePanels();
}

// ---------------------------------------------------------------- room notifications

void QMainFrame::OnLockConf(BYTE lockState)
{
    // Any nonzero lock state counts as locked.
    ShowStatusText(Lang(lockState ? "IDS_LOCKCONFER" : "IDS_UNLOCKCONFER"));
}

void QMainFrame::OnKickUser(WORD leftTime, const char* reason)
{
    // A null reason becomes empty, and a reason of 256 bytes or more is dropped whole rather than
    // cut: a 300-byte reason reaches IDS_MES17 as an empty string.
    std::string why = reason ? reason : "";
    if (why.size() >= 256)
        why.clear();
    // Read before the release gives the manager up. A second login of his own is no
    // chair's doing: it has a text of its own, without the chair's reason and wait.
    const bool elsewhere = QV_GetKickCause(ConfManager()) == KICK_LOGGED_IN_ELSEWHERE;
    Release();
    // Set after Release, so that a later DoOnTime skips the disconnect box; m_strText keeps the
    // shown text.
    m_bKicked = TRUE;
    m_strText =
        elsewhere ? Lang("IDS_LOGGEDINELSEWHERE") : FormatLang(Lang("IDS_MES17"), {why, std::to_string(leftTime)});
    ShowClientMessage(Lang("IDS_QUVELAN"), m_strText, 0, this);
    m_bQuitting = TRUE;
    PostWindowMessage(this, WM_CLOSE, 0, 0);
}

void QMainFrame::OnObtainChair()
{
    // The reason the server gave, when it gave one the client knows.
    const WORD result = QV_GetChairRefusal(ConfManager());
    // Picks one of three texts: wrong password, no password given, or the general refusal for any
    // other code.
    const char* key = result == CHAIR_REFUSED_PASSWORD      ? "IDS_RCHAIRERROR_PASSWORD"
                      : result == CHAIR_REFUSED_NO_PASSWORD ? "IDS_RCHAIRERROR_NOPASSWORD"
                                                            : "IDS_RCHAIRERROR";
    ShowStatusAndPrompt(Lang(key));
}

void QMainFrame::OnConfPrivateData(WORD offset, WORD size, const BYTE* data)
{
    // Null data is ignored, as is any offset not matched below.
    if (data == nullptr)
        return;
    if (offset == CPD_SCREEN_BROADCAST) {
        // The screen and media shares take no data here; they read the room's record themselves.
        m_pScreenShare->FollowRoomRecord();
    } else if (offset == CPD_MEDIA_SHARE) {
        m_pMediaShare->FollowRoomRecord();
    } else if (offset == CPD_MARQUEE_TEXT) {
        m_chat->OnMarqueeRecord(size, data);
    } else if (offset == CPD_RECORD_FLAG) {
        // The record right is updated first; RecordFlagNotice returns null when there is no text
        // to show.
        m_pRecord->OnRecordRightChanged(m_room.Rights().MayRecord());
        if (const char* notice = m_pRecord->RecordFlagNotice(m_room.IsRecordFlagSet(), m_room.Rights().IsChair()))
            ShowStatusAndPrompt(Lang(notice));
    } else if (offset == CPD_CHAT_FLAG) {
        // The chat flag is read from the frame's own copy of the private data, not from data, and
        // only when that copy exists.
        if (m_pConfPrivateData)
            m_chat->OnChatFlag(m_pConfPrivateData[CPD_CHAT_FLAG]);
    }
}

void QMainFrame::ShowMarquee(const std::string& text)
{
    if (m_pDlgInfoBar)
        m_pDlgInfoBar->SetMarqueeText(text);
}

void QMainFrame::OnUserPrivateData(WORD userId, WORD offset, WORD, const BYTE*)
{
    // A member's group record changed: he joined or left a group.
    if (offset >= sizeof(ST_PRIVATE_GROUP_INFO))
        return;
    if (m_pDlgManagePCGroup)
        m_pDlgManagePCGroup->RefreshGroups();
    // Speech icons compare each member's group with the own: the own change redraws all.
    if (m_pDlgUserList) {
        // An own change updates every member's row; another member's change updates only his: with
        // members 1, 2 and 3 and own id 1, a change of 2 updates row 2, and a change of 1 updates
        // all three.
        const bool own = m_room.Members().IsOwn(userId);
        for (const ST_USER_INFO& user : m_room.Members().All())
            if (own || user.wUserID == userId)
                m_pDlgUserList->UpdateUser(&user);
    }
}

void QMainFrame::OnDisconnect()
{
    // Shows the text only; nothing is released here.
    ShowStatusAndPrompt(Lang("IDS_DISCONNECTT"));
}
