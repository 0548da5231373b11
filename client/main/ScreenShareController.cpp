#include "client/main/ScreenShareController.h"

#include <cstring>

#include "client/room/IConfCommand.h"
#include "client/panels/DlgRemoteControl.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/ScreenView.h"
#include "client/room/Room.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "outside/screen/RemoteControlProtocol.h"
#include "platform/TextCodec.h"

CScreenShareController::CScreenShareController(IShareHost& host, IConfCommand& command, CRoom& room)
    : m_host(host), m_command(command), m_room(room), m_relay(room.Relay(), room.Members(), *this)
{}

CScreenShareController::~CScreenShareController() = default;

template <typename Call>
void CScreenShareController::Queue(Call&& call)
{
    QMetaObject::invokeMethod(&m_context, std::forward<Call>(call), Qt::QueuedConnection);
}

void CScreenShareController::AttachPanels(CDlgScreenShare* screenShare, CDlgRemoteControl* remoteControl)
{
    m_screenShare = screenShare;
    m_remoteControl = remoteControl;
    if (remoteControl)
        remoteControl->SetHost(this);
}

std::string CScreenShareController::SenderName(WORD sender)
{
    return m_host.UserName(MemberOfMedia(sender));
}

// ---------------------------------------------------------------- the screen server

void CScreenShareController::Login()
{
    const ST_CONFERENCE_INFO* room = m_host.SharedRoom();
    if (room == nullptr)
        return;
    const std::string address = qv::ReadGbkField(room->szScreenServerIP, sizeof(room->szScreenServerIP));
    if (m_screenShare)
        m_screenShare->Login(address.c_str(), room->szScreenServerPort, room->wUserID, room->dwScreenPassword, this);
    if (m_remoteControl)
        m_remoteControl->SetServer(address.c_str(), room->szScreenServerPort, room->wUserID, room->dwScreenPassword);
}

void CScreenShareController::Logout()
{
    if (m_screenShare)
        m_screenShare->Logout();
}

void CScreenShareController::OnLogin(int result)
{
    Queue([this, result] { OnServerLogin(result); });
}
// The session's logout changes nothing on screen.
void CScreenShareController::OnLogout(int) {}
void CScreenShareController::OnLinkStatus(int status, int)
{
    Queue([this, status] { OnViewLink(status); });
}
void CScreenShareController::OnControlStatus(int status, int value)
{
    Queue([this, status, value] { OnSendStatus(status, value); });
}

void CScreenShareController::OnServerLogin(int result)
{
    if (result == 0) {
        m_loggedIn = true;
        m_host.ShowStatusText(LoadLangString("IDS_LOGINBROADSEVEROK"));
        // A broadcast that ran before this client came in is viewed at once, as is one
        // announced before this session was up.
        FollowRoomRecord();
        if (m_state == 0 && m_announced.userId != 0)
            StartViewing(m_announced);
    } else if (result == 1) {
        m_host.ShowStatusText(LoadLangString("IDS_RELOGINBROADSEVEROK"));
    } else {
        // Another session holds the id after a lost link: the own broadcast has stopped
        // reaching anyone until the session is back in (reported as 1).
        if (result == kLoginIdTaken && m_state == 1)
            m_host.ShowStatusAndPrompt(LoadLangString("IDS_STOPSENDSCREENBROSER"));
        m_host.ShowStatusText(LoadLangString("IDS_LOGINBROADSEVERFAIL") + " Err=" + std::to_string(result));
    }
}

void CScreenShareController::OnViewLink(int status)
{
    if (status == 1) {
        if (m_screenShare)
            m_screenShare->ResumeView();
        m_host.ShowStatusText(LoadLangString("IDS_RECEIVESCREENBROSER"));
    } else if (status == 2) {
        if (m_screenShare)
            m_screenShare->StopView(0);
        m_host.ShowStatusAndPrompt(LoadLangString("IDS_STOPSCREENBROSER"));
    }
}

void CScreenShareController::OnSendStatus(int status, int value)
{
    // A grant made after the report left the session stands.
    if (status == kControlRightEnded) {
        const auto viewer = static_cast<WORD>(value);
        if (m_screenShare && !m_screenShare->IsInputAllowed(viewer))
            m_host.EndScreenControlGrant(viewer);
        return;
    }
    const ST_CONFERENCE_INFO* room = m_host.SharedRoom();
    if (status == 3 && room) {
        const auto body = ShareAnnouncement{1, m_host.OwnUserId(), room->dwScreenPassword}.Body();
        m_command.SendUserData(0, TD_SCREEN_BROADCAST, body.data(), static_cast<WORD>(body.size()));
        m_state = 1;
        m_host.ShowStatusText(LoadLangString("IDS_SENDSCREENBROSER"));
    }
}

// ---------------------------------------------------------------- the broadcast

BOOL CScreenShareController::StartScreenBroadcast()
{
    const ST_CONFERENCE_INFO* room = m_host.SharedRoom();
    if (m_screenShare == nullptr || !m_screenShare->StartSend() || room == nullptr)
        return FALSE;
    const auto body = ShareAnnouncement{1, m_host.OwnUserId(), room->dwScreenPassword}.Body();
    m_command.SendUserData(0, TD_SCREEN_BROADCAST, body.data(), static_cast<WORD>(body.size()));
    m_state = 1;
    // CPD_SCREEN_BROADCAST: the user id and password part of the announcement.
    m_host.SetRoomPrivateData(CPD_SCREEN_BROADCAST, body.data() + 2, 6);
    m_host.ShowStatusAndPrompt(LoadLangString("IDS_STARTSENDSCREENBROSER"));
    return TRUE;
}

void CScreenShareController::StopScreenBroadcast()
{
    if (m_screenShare == nullptr || m_state != 1)
        return;
    m_screenShare->StopSend();
    m_host.ClearScreenControlGrants();
    const BYTE zeros[8] = {};
    m_command.SendUserData(0, TD_SCREEN_BROADCAST, zeros, 8);
    m_state = 0;
    m_host.SetRoomPrivateData(CPD_SCREEN_BROADCAST, zeros, 6);
    m_host.ShowStatusAndPrompt(LoadLangString("IDS_STOPSENDSCREENBROSER"));
}

void CScreenShareController::StopViewing()
{
    if (m_screenShare) {
        m_screenShare->StopView(1);
        m_state = 0;
    }
}

void CScreenShareController::FollowRoomRecord(WORD arrived)
{
    const BYTE* data = m_host.RoomPrivateData();
    if (!m_loggedIn || data == nullptr || m_screenShare == nullptr || m_state != 0)
        return;
    const ShareAnnouncement share = ShareAnnouncement::ReadRecord(data + CPD_SCREEN_BROADCAST);
    if (!m_relay.FollowRecord(share, m_host.OwnUserId(), arrived))
        return;
    StartViewing(share);
}

void CScreenShareController::StartViewing(const ShareAnnouncement& share)
{
    // The screen session may not be up yet: the announcement waits for its login.
    if (!m_screenShare->StartView(share.userId, share.password)) {
        m_announced = share;
        return;
    }
    m_announced = {};
    m_state = 2;
    m_host.ShowStatusText(LoadLangString("IDS_STARTBROSCREEN"));
}

void CScreenShareController::SendScreenControlRight(WORD userId, BYTE grant)
{
    // The own broadcast plays input only from the viewers granted here.
    if (m_screenShare && m_state == 1)
        m_screenShare->AllowInput(userId, grant);
    m_command.SendUserData(userId, TD_SCREEN_CONTROL_RIGHT, &grant, 1);
}

void CScreenShareController::OnScreenBroadcast(const ShareAnnouncement& announcement)
{
    if (m_screenShare == nullptr)
        return;
    if (announcement.state != 0) {
        // The presenter says it again once his sending is established, and after each lost
        // link: a view that shows his pictures goes on rather than starting from none again.
        if (m_state == 2 && m_screenShare->ViewedUser() == announcement.userId &&
            !m_screenShare->View()->Picture().isNull())
            return;
        StartViewing(announcement);
    } else {
        m_announced = {};
        m_screenShare->StopView(1);
        m_host.ShowStatusText(LoadLangString("IDS_STOPBROSCREEN"));
        m_state = 0;
    }
}

void CScreenShareController::OnScreenControlRight(BYTE grant)
{
    if (m_screenShare)
        m_screenShare->SetControlRight(grant);
}

// ---------------------------------------------------------------- remote assistance

int CScreenShareController::AssistanceState() const
{
    return m_remoteControl ? m_remoteControl->SessionState() : 0;
}

void CScreenShareController::EndAssistance()
{
    if (m_remoteControl)
        m_remoteControl->EndSession();
}

void CScreenShareController::OnMemberLeft(WORD userId)
{
    if (m_remoteControl && m_remoteControl->Peer() == userId)
        m_remoteControl->EndSession();
}

void CScreenShareController::SendRemoteControlRequest(WORD userId, BYTE value)
{
    // Only the member asked may answer.
    if (m_remoteControl)
        m_remoteControl->NoteRequestSent(userId, value);
    m_command.SendUserData(userId, TD_REMOTE_CONTROL_REQUEST, &value, 1);
}

void CScreenShareController::SendRemoteControlReply(WORD userId, BYTE answer)
{
    if (m_host.SharedRoom() == nullptr)
        return;
    if (m_room.Members().Find(userId) == nullptr) {
        if (m_remoteControl)
            m_remoteControl->EndSession();
        return;
    }
    // The viewer gets this assistance's own key, not the room's screen password.
    BYTE body[kRemoteControlReplySize] = {answer};
    const DWORD key = m_remoteControl ? m_remoteControl->ViewKey() : 0;
    std::memcpy(body + 1, &key, 4);
    m_command.SendUserData(userId, TD_REMOTE_CONTROL_REPLY, body, sizeof(body));
}

void CScreenShareController::OnRemoteControlRequest(WORD sender, BYTE value)
{
    const std::string name = SenderName(sender);
    if (!name.empty() && m_remoteControl)
        m_remoteControl->OnRequest(sender, name.c_str(), value);
}

void CScreenShareController::OnRemoteControlReply(WORD sender, BYTE answer, DWORD password)
{
    const std::string name = SenderName(sender);
    auto say = [&](const char* key) {
        if (name.empty())
            return;
        m_host.ShowStatusAndPrompt(FormatLang(LoadLangString(key), {name}));
    };
    // An answer only from the member this client asked and still waits for; the end only
    // from the current peer. Anything else would let any member take this window over.
    auto refused = [&] { WriteTrace("TD_REMOTE_CONTROL_REPLY %d from %d refused\n", answer, sender); };
    switch (answer) {
    case 0:
        if (m_remoteControl && !m_remoteControl->TakeAnswer(sender)) {
            refused();
            break;
        }
        say("IDS_REFUSEREMOTEC");
        break;
    case 1:
        if (m_remoteControl == nullptr)
            break;
        // The sharer being viewed says it again once its sending is established.
        if (!m_remoteControl->TakeAnswer(sender) &&
            !(m_remoteControl->SessionState() == 2 && sender == m_remoteControl->Peer())) {
            refused();
            break;
        }
        m_remoteControl->OnAnswer(TRUE, sender, password);
        say("IDS_ACCEPTREMOTEC");
        break;
    case 2:
        if (m_remoteControl == nullptr)
            break;
        if (m_remoteControl->SessionState() == 0 || sender != m_remoteControl->Peer()) {
            refused();
            break;
        }
        m_remoteControl->EndSession();
        say("IDS_STOPREMOTEC");
        break;
    default: break;
    }
}
