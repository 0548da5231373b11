/*
 * Runs this client's own media share and the receiving of another member's. Starting sends a
 * state-1 announcement to the room and writes a 7-byte room record; stopping sends zeros and
 * clears that record. m_state holds 0 (idle), 1 (sending) or 2 (receiving). Stream-session reports
 * are queued onto m_context's thread, and announcements are acted on only after the login report;
 * one that comes earlier waits in m_announced.
 */
#include "client/main/MediaShareController.h"

#include <iterator>
#include <utility>

#include "client/room/IConfCommand.h"
#include "client/panels/DlgMediaShare.h"
#include "client/room/Room.h"
#include "client/room/RoomRules.h"
#include "common/LangText.h"
#include "platform/TextCodec.h"

namespace {

// The media-stream session's events, 1-based.
const char* const kStreamEventKeys[] = {"IDS_LOGINMEDIAFAILED", "IDS_LOGINMEDIASUC",  "IDS_DISCONNECTMEDIA",
                                        "IDS_RECONNECTSUC",     "IDS_STARTRECONNECT", "IDS_RECONNECTFAILD"};

}  // namespace

// m_relay gets this controller as its receiver, so the announcements it reads arrive in
// OnMediaShare.
CMediaShareController::CMediaShareController(IShareHost& host, IConfCommand& command, CRoom& room)
    : m_host(host), m_command(command), m_room(room), m_relay(room.Relay(), room.Members(), *this)
{}

CMediaShareController::~CMediaShareController() = default;

void CMediaShareController::AttachPanel(CDlgMediaShare* panel)
{
    m_panel = panel;
    if (panel)
        panel->SetHost(this);
}

void CMediaShareController::Login()
{
    const ST_CONFERENCE_INFO* room = m_host.SharedRoom();
    if (m_panel == nullptr || room == nullptr)
        return;
    // The server address is a GBK text field, converted here before it goes to the panel with the
    // port, own user id and password.
    const std::string address = qv::ReadGbkField(room->szMediaServerIP, sizeof(room->szMediaServerIP));
    m_panel->LoginMediaServer(address.c_str(), room->wMediaServerPort, room->wUserID, room->dwMediaPassword, this);
}

void CMediaShareController::Logout()
{
    if (m_panel)
        m_panel->LogoutMediaServer();
}

void CMediaShareController::StopReceiving()
{
    // The state drops to 0 only when there is a panel to stop; without one it stays as it was.
    if (m_panel) {
        m_panel->StopRecvMedia();
        m_state = 0;
    }
}

void CMediaShareController::SetRecordSink(BOOL on, IRecordMediaSink* sink)
{
    if (m_panel)
        m_panel->SetRecordSink(on, sink);
}

bool CMediaShareController::IsPresenter() const
{
    return m_room.Members().OwnLeadingStatus() == kPresenter;
}

BOOL CMediaShareController::StartMediaShare()
{
    const ST_CONFERENCE_INFO* room = m_host.SharedRoom();
    if (m_panel == nullptr || !m_panel->OpenMediaFile() || room == nullptr)
        return FALSE;
    // m_state becomes 1 only after the file opened and the announcement went out; a failed open or
    // a missing room changes nothing.
    const auto body = ShareAnnouncement{1, m_host.OwnUserId(), room->dwMediaPassword}.Body();
    m_command.SendUserData(0, TD_MEDIA_SHARE, body.data(), static_cast<WORD>(body.size()));
    m_state = 1;
    // CPD_MEDIA_SHARE: the user id and password of the announcement, then the state.
    const BYTE record[7] = {body[2], body[3], body[4], body[5], body[6], body[7], 1};
    m_host.SetRoomPrivateData(CPD_MEDIA_SHARE, record, sizeof(record));
    m_host.ShowStatusAndPrompt(LoadLangString("IDS_STARTMEDIA"));
    return TRUE;
}

void CMediaShareController::StopMediaShare()
{
    // Only a share this client is sending (state 1) is stopped. The 7 zero bytes also clear the
    // state byte that FollowRoomRecord checks at offset 6, so newcomers no longer follow the
    // record.
    if (m_panel == nullptr || m_state != 1)
        return;
    m_panel->CloseMedia();
    const BYTE zeros[8] = {};
    m_command.SendUserData(0, TD_MEDIA_SHARE, zeros, 8);
    m_host.SetRoomPrivateData(CPD_MEDIA_SHARE, zeros, 7);
    m_state = 0;
    m_host.ShowStatusAndPrompt(LoadLangString("IDS_STOPMEDIA"));
}

void CMediaShareController::OnMediaShare(const ShareAnnouncement& announcement)
{
    if (m_panel == nullptr)
        return;
    const char* key = nullptr;
    // A started or restarted share that arrives before login is stored, replacing any earlier one,
    // and replayed after login. A stop is handled at once and also empties the store; any state
    // other than 0, 1 or 2 does nothing and shows no text.
    if (announcement.state != 0 && !m_loggedIn) {
        // Before this client's stream session is in: received once it logs in.
        m_announced = announcement;
        return;
    }
    if (announcement.state == 1) {
        m_panel->StartRecvMedia(announcement.userId, announcement.password);
        key = "IDS_STARTACCPTMEDIA";
        m_state = 2;
    } else if (announcement.state == 0) {
        m_announced = {};
        m_panel->StopRecvMedia();
        key = "IDS_STOPACCPTMEDIA";
        m_state = 0;
    } else if (announcement.state == 2) {
        m_panel->RestartRecvMedia(announcement.userId, announcement.password);
        key = "IDS_REACCPTMEDIA";
        m_state = 2;
    }
    if (key)
        m_host.ShowStatusText(LoadLangString(key));
}

void CMediaShareController::FollowRoomRecord(WORD arrived)
{
    const BYTE* data = m_host.RoomPrivateData();
    // Acts only when logged in, idle and the record's state byte is nonzero. The relay then
    // decides, from the own id and the arriving member, whether this client follows.
    if (!m_loggedIn || data == nullptr || m_panel == nullptr || m_state != 0 || data[CPD_MEDIA_SHARE + 6] == 0)
        return;
    const ShareAnnouncement share = ShareAnnouncement::ReadRecord(data + CPD_MEDIA_SHARE);
    if (!m_relay.FollowRecord(share, m_host.OwnUserId(), arrived))
        return;
    m_panel->StartRecvMedia(share.userId, share.password);
    m_state = 2;
    m_host.ShowStatusText(LoadLangString("IDS_STARTACCPTMEDIA"));
}

void CMediaShareController::OnNetEvent(int event, int)
{
    // Called on the session's threads. The event is queued to m_context, so OnStreamEvent runs on
    // m_context's thread, and calls still queued when m_context is destroyed with the controller
    // are dropped.
    QMetaObject::invokeMethod(
        &m_context, [this, event] { OnStreamEvent(event); }, Qt::QueuedConnection);
}

void CMediaShareController::OnStreamEvent(int event)
{
    // Events 1 to 6 index kStreamEventKeys from 1; any other event is ignored. Event 2 (login)
    // replays the room record and then the stored announcement, the latter only while still idle;
    // std::exchange empties the store first. Event 4 re-announces a share still being sent, with
    // state 2.
    if (event < 1 || event > static_cast<int>(std::size(kStreamEventKeys)))
        return;
    m_host.ShowStatusText(LoadLangString(kStreamEventKeys[event - 1]));
    const ST_CONFERENCE_INFO* room = m_host.SharedRoom();
    if (event == 2) {
        m_loggedIn = true;
        FollowRoomRecord();
        if (m_state == 0 && m_announced.userId != 0)
            OnMediaShare(std::exchange(m_announced, {}));
    } else if (event == 4 && m_panel && m_panel->IsSending() && room) {
        m_state = 1;
        const auto body = ShareAnnouncement{2, m_host.OwnUserId(), room->dwMediaPassword}.Body();
        m_command.SendUserData(0, TD_MEDIA_SHARE, body.data(), static_cast<WORD>(body.size()));
    }
}
