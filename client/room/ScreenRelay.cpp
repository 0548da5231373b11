/*
 * The constructor registers four relayed kinds on the table, each with its body size and a lambda
 * that captures this, so the object must outlive any dispatch from the table. A broadcast body is
 * decoded and then has to pass CPresenterShare's Admit before the receiver sees it. A
 * control-right grant is checked against that same object's current sharer. The two remote-control
 * kinds go straight to the receiver.
 */
#include "client/room/ScreenRelay.h"

#include <cstring>

CScreenRelay::CScreenRelay(CRelayTable& table, const CRoomMembers& members, IScreenRelayReceiver& receiver)
    : m_table(table), m_receiver(receiver), m_broadcast(table, members, "TD_SCREEN_BROADCAST", "CPD_SCREEN_BROADCAST")
{
    table.Register(TD_SCREEN_BROADCAST, kAnnouncementSize, RelaySender::Anyone,
                   [this](const RelayedData& r) { OnScreenBroadcast(r); });
    table.Register(TD_SCREEN_CONTROL_RIGHT, 1, RelaySender::Anyone,
                   [this](const RelayedData& r) { OnScreenControlRight(r); });
    table.Register(TD_REMOTE_CONTROL_REQUEST, 1, RelaySender::Anyone,
                   [this](const RelayedData& r) { m_receiver.OnRemoteControlRequest(r.sender, r.data[0]); });
    table.Register(TD_REMOTE_CONTROL_REPLY, kRemoteControlReplySize, RelaySender::Anyone, [this](const RelayedData& r) {
        DWORD password;
        // The password follows the answer byte and is read with memcpy because it is unaligned.
        std::memcpy(&password, r.data + 1, 4);
        m_receiver.OnRemoteControlReply(r.sender, r.data[0], password);
    });
}

void CScreenRelay::OnScreenBroadcast(const RelayedData& relayed)
{
    const ShareAnnouncement announcement = ShareAnnouncement::Read(relayed.data);
    if (m_broadcast.Admit(relayed.sender, announcement))
        m_receiver.OnScreenBroadcast(announcement);
}

void CScreenRelay::OnScreenControlRight(const RelayedData& relayed)
{
    // Only the member whose screen is shared grants or takes back steering it.
    if (m_broadcast.Sharer() == 0 || relayed.sender != m_broadcast.Sharer()) {
        m_table.Refuse("TD_SCREEN_CONTROL_RIGHT", relayed.sender);
        return;
    }
    m_receiver.OnScreenControlRight(relayed.data[0]);
}
