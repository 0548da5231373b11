#include "client/main/MainFrame.h"

#include <cstring>
#include <unistd.h>
#include <vector>

#include "client/main/MainFrameShared.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgRemoteControl.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/DlgUserList.h"
#include "common/TraceLog.h"
#include "platform/Process.h"

// Relayed data: the room's table (CRoom) checks each body's length and its sender's right
// and hands what passes to the receivers here, which drive the panels; the senders build
// the bodies this client relays; following the presenter's layout.

using namespace mainframe;

void QMainFrame::OnTransmitData(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length)
{
    m_room.OnTransmitData(target, sender, kind, data, length);
}

// ---------------------------------------------------------------- receivers

void QMainFrame::OnScreenBroadcast(bool on, WORD userId, DWORD password)
{
    if (m_pDlgScreenShare == nullptr)
        return;
    if (on) {
        m_pDlgScreenShare->StartView(userId, password);
        ShowStatusText(Lang("IDS_STARTBROSCREEN"));
        m_bScreenBroadcast = 2;
    } else {
        m_pDlgScreenShare->StopView(1);
        ShowStatusText(Lang("IDS_STOPBROSCREEN"));
        m_bScreenBroadcast = 0;
    }
}

void QMainFrame::OnMediaShare(BYTE state, WORD userId, DWORD password)
{
    if (m_pDlgMediaShare == nullptr)
        return;
    const char* key = nullptr;
    if (state == 1) {
        m_pDlgMediaShare->StartRecvMedia(userId, password);
        key = "IDS_STARTACCPTMEDIA";
        m_bMediaShare = 2;
    } else if (state == 0) {
        m_pDlgMediaShare->StopRecvMedia();
        key = "IDS_STOPACCPTMEDIA";
        m_bMediaShare = 0;
    } else if (state == 2) {
        m_pDlgMediaShare->RestartRecvMedia(userId, password);
        key = "IDS_REACCPTMEDIA";
        m_bMediaShare = 2;
    }
    if (key)
        ShowStatusText(Lang(key));
}

void QMainFrame::OnScreenControlRight(BYTE grant)
{
    if (m_pDlgScreenShare)
        m_pDlgScreenShare->SetControlRight(grant);
}

void QMainFrame::OnRemoteControlRequest(WORD sender, BYTE value)
{
    const std::string name = UserName(MemberOfMedia(sender));
    if (!name.empty() && m_pDlgRemoteControl)
        m_pDlgRemoteControl->OnRequest(sender, name.c_str(), value);
}

void QMainFrame::OnRemoteControlReply(WORD sender, BYTE answer, DWORD password)
{
    HandleRemoteControlReply(sender, answer, password);
}

void QMainFrame::HandleRemoteControlReply(WORD sender, BYTE answer, DWORD password)
{
    const std::string name = UserName(MemberOfMedia(sender));
    auto say = [&](const char* key) {
        if (name.empty())
            return;
        ShowStatusAndPrompt(FormatLang(Lang(key), {name}));
    };
    // An answer only from the member this client asked and still waits for; the end only
    // from the current peer. Anything else would let any member take this window over.
    auto refused = [&] {
        WriteTrace("TD_REMOTE_CONTROL_REPLY %d from %d refused\n", answer, sender);
    };
    switch (answer) {
    case 0:
        if (m_pDlgRemoteControl && !m_pDlgRemoteControl->TakeAnswer(sender)) {
            refused();
            break;
        }
        say("IDS_REFUSEREMOTEC");
        break;
    case 1:
        if (m_pDlgRemoteControl == nullptr)
            break;
        // The sharer being viewed says it again once its sending is established.
        if (!m_pDlgRemoteControl->TakeAnswer(sender) &&
            !(m_pDlgRemoteControl->SessionState() == 2 && sender == m_pDlgRemoteControl->Peer())) {
            refused();
            break;
        }
        m_pDlgRemoteControl->OnAnswer(TRUE, sender, password);
        say("IDS_ACCEPTREMOTEC");
        break;
    case 2:
        if (m_pDlgRemoteControl == nullptr)
            break;
        if (m_pDlgRemoteControl->SessionState() == 0 || sender != m_pDlgRemoteControl->Peer()) {
            refused();
            break;
        }
        m_pDlgRemoteControl->EndSession();
        say("IDS_STOPREMOTEC");
        break;
    default:
        break;
    }
}

void QMainFrame::SwitchRoom(WORD sender, const BYTE* data, WORD length)
{
    m_room.OnTransmitData(GetMyUserID(), sender, TD_SWITCH_CONF, data, length);
}

void QMainFrame::OnSwitchRoom(const ST_ROOM_INFO& room)
{
    auto text = [](const char* field, std::size_t size) { return Field(field, size); };
    const std::vector<std::string> args = {std::to_string(::getpid()),
                                           text(room.szRoomIP, sizeof(room.szRoomIP)),
                                           text(room.szRoomID, sizeof(room.szRoomID)),
                                           text(room.szPromptMsg, sizeof(room.szPromptMsg)),
                                           text(room.szUserName, sizeof(room.szUserName)),
                                           "-"};
    std::string line = "\"" + m_strRoomhop + "\"";
    for (const std::string& arg : args)
        line += " \"" + arg + "\"";
    WriteTrace("%s\n", line.c_str());
    // The password ("-") reaches the room-switch program through its standard input, never
    // its command line.
    qv::SpawnOptions options;
    options.stdinData = text(room.szUserPassw, sizeof(room.szUserPassw));
    const int pid = qv::SpawnProcess(m_strRoomhop, args, options);
    if (pid > 0) {
        Release();
        m_bQuitting = TRUE;
        PostWindowMessage(this, WM_CLOSE, 0, 0);
        return;
    }
    m_strText = "调用切换会议程序失败";
    ShowStatusAndPrompt(m_strText);
}

// ---------------------------------------------------------------- the presenter's layout

void QMainFrame::FollowLayoutState(const BYTE* state)
{
    ApplyLayoutState(state, kLayoutStateSize);
}

void QMainFrame::ApplyPendingLayout()
{
    m_room.Layout().ApplyPending();
}

void QMainFrame::ToggleLayoutFollow()
{
    m_room.Layout().Toggle();
}

// ---------------------------------------------------------------- senders

void QMainFrame::SendScreenControlRight(WORD userId, BYTE grant)
{
    // The own broadcast plays input only from the viewers granted here.
    if (m_pDlgScreenShare && m_bScreenBroadcast == 1)
        m_pDlgScreenShare->AllowInput(userId, grant);
    if (m_pConfManager)
        m_pConfManager->TransmitData(userId, TD_SCREEN_CONTROL_RIGHT, &grant, 1);
}

void QMainFrame::SendRemoteControlRequest(WORD userId, BYTE value)
{
    // Only the member asked may answer.
    if (m_pDlgRemoteControl)
        m_pDlgRemoteControl->NoteRequestSent(userId, value);
    if (m_pConfManager)
        m_pConfManager->TransmitData(userId, TD_REMOTE_CONTROL_REQUEST, &value, 1);
}

void QMainFrame::SendRemoteControlReply(WORD userId, BYTE answer)
{
    if (m_pConfManager == nullptr || m_pConfInfo == nullptr)
        return;
    if (FindUser(userId) == nullptr) {
        if (m_pDlgRemoteControl)
            m_pDlgRemoteControl->EndSession();
        return;
    }
    // The viewer gets this assistance's own key, not the room's screen password.
    BYTE body[5] = {answer};
    const DWORD key = m_pDlgRemoteControl ? m_pDlgRemoteControl->ViewKey() : 0;
    std::memcpy(body + 1, &key, 4);
    m_pConfManager->TransmitData(userId, TD_REMOTE_CONTROL_REPLY, body, sizeof(body));
}

BOOL QMainFrame::StartScreenBroadcast()
{
    if (m_pDlgScreenShare == nullptr || !m_pDlgScreenShare->StartSend() || m_pConfManager == nullptr ||
        m_pConfInfo == nullptr)
        return FALSE;
    const auto body = Announcement(1, GetMyUserID(), m_pConfInfo->dwScreenPassword);
    m_pConfManager->TransmitData(0, TD_SCREEN_BROADCAST, body.data(), body.size());
    m_bScreenBroadcast = 1;
    // CPD_SCREEN_BROADCAST: the user id and password part of the announcement.
    m_pConfManager->SetConfPrivateData(CPD_SCREEN_BROADCAST, 6, body.data() + 2, 0);
    ShowStatusAndPrompt(Lang("IDS_STARTSENDSCREENBROSER"));
    return TRUE;
}

void QMainFrame::StopScreenBroadcast()
{
    if (m_pDlgScreenShare == nullptr || m_bScreenBroadcast != 1)
        return;
    m_pDlgScreenShare->StopSend();
    if (m_pDlgUserList)
        m_pDlgUserList->ClearScreenControlGrants();
    const BYTE zeros[8] = {};
    if (m_pConfManager)
        m_pConfManager->TransmitData(0, TD_SCREEN_BROADCAST, zeros, 8);
    m_bScreenBroadcast = 0;
    if (m_pConfManager)
        m_pConfManager->SetConfPrivateData(CPD_SCREEN_BROADCAST, 6, zeros, 0);
    ShowStatusAndPrompt(Lang("IDS_STOPSENDSCREENBROSER"));
}

BOOL QMainFrame::StartMediaShare()
{
    if (m_pDlgMediaShare == nullptr || !m_pDlgMediaShare->OpenMediaFile() || m_pConfManager == nullptr ||
        m_pConfInfo == nullptr)
        return FALSE;
    const auto body = Announcement(1, GetMyUserID(), m_pConfInfo->dwMediaPassword);
    m_pConfManager->TransmitData(0, TD_MEDIA_SHARE, body.data(), body.size());
    m_bMediaShare = 1;
    const BYTE record[7] = {body[2], body[3], body[4], body[5], body[6], body[7], 1};
    m_pConfManager->SetConfPrivateData(CPD_MEDIA_SHARE, sizeof(record), record, 0);
    ShowStatusAndPrompt(Lang("IDS_STARTMEDIA"));
    return TRUE;
}

void QMainFrame::StopMediaShare()
{
    if (m_pDlgMediaShare == nullptr || m_bMediaShare != 1)
        return;
    m_pDlgMediaShare->CloseMedia();
    const BYTE zeros[8] = {};
    if (m_pConfManager) {
        m_pConfManager->TransmitData(0, TD_MEDIA_SHARE, zeros, 8);
        m_pConfManager->SetConfPrivateData(CPD_MEDIA_SHARE, 7, zeros, 0);
    }
    m_bMediaShare = 0;
    ShowStatusAndPrompt(Lang("IDS_STOPMEDIA"));
}
