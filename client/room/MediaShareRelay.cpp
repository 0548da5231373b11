/*
 * Registers TD_MEDIA_SHARE on the table with any sender allowed, so the sender check falls to
 * CPresenterShare::Admit, and only admitted announcements reach the receiver.
 */
#include "client/room/MediaShareRelay.h"

CMediaShareRelay::CMediaShareRelay(CRelayTable& table, const CRoomMembers& members, IMediaShareRelayReceiver& receiver)
    : m_receiver(receiver), m_share(table, members, "TD_MEDIA_SHARE", "CPD_MEDIA_SHARE")
{
    table.Register(TD_MEDIA_SHARE, kAnnouncementSize, RelaySender::Anyone, [this](const RelayedData& r) {
        const ShareAnnouncement announcement = ShareAnnouncement::Read(r.data);
        if (m_share.Admit(r.sender, announcement))
            m_receiver.OnMediaShare(announcement);
    });
}
