#include "client/room/ScreenRelay.h"

#include <cstring>

#include "client/room/RoomMembers.h"
#include "common/TraceLog.h"

CScreenRelay::CScreenRelay(CRelayTable& table, const CRoomMembers& members, IScreenRelayReceiver& receiver)
    : m_members(members), m_receiver(receiver)
{
    table.Register(TD_SCREEN_BROADCAST, kAnnouncementSize, RelaySender::Anyone,
                   [this](const RelayedData& r) { OnScreenBroadcast(r); });
    table.Register(TD_SCREEN_CONTROL_RIGHT, 1, RelaySender::Anyone,
                   [this](const RelayedData& r) { m_receiver.OnScreenControlRight(r.data[0]); });
    table.Register(TD_REMOTE_CONTROL_REQUEST, 1, RelaySender::Anyone,
                   [this](const RelayedData& r) { m_receiver.OnRemoteControlRequest(r.sender, r.data[0]); });
    table.Register(TD_REMOTE_CONTROL_REPLY, kRemoteControlReplySize, RelaySender::Anyone, [this](const RelayedData& r) {
        DWORD password;
        std::memcpy(&password, r.data + 1, 4);
        m_receiver.OnRemoteControlReply(r.sender, r.data[0], password);
    });
}

void CScreenRelay::OnScreenBroadcast(const RelayedData& relayed)
{
    // Only the presenter announces a broadcast, and only of his own screen; the end comes
    // from the presenter or from the member whose broadcast runs (he may just have lost
    // the presenter role, which is when he ends it).
    ShareAnnouncement announcement = ShareAnnouncement::Read(relayed.data);
    const bool on = announcement.state != 0;
    const ST_USER_INFO* from = m_members.Find(relayed.sender);
    const bool presenter = from != nullptr && from->bLeadingStatus == kPresenter;
    const bool allowed = on ? presenter && announcement.userId == relayed.sender
                            : presenter || (m_screenBroadcaster != 0 && relayed.sender == m_screenBroadcaster);
    if (!allowed) {
        WriteTrace("TD_SCREEN_BROADCAST from %d refused\n", relayed.sender);
        return;
    }
    m_screenBroadcaster = on ? announcement.userId : 0;
    m_receiver.OnScreenBroadcast(announcement);
}
