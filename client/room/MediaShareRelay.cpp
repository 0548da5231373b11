#include "client/room/MediaShareRelay.h"

void CMediaShareRelay::Register(CRelayTable& table, IMediaShareRelayReceiver& receiver)
{
    IMediaShareRelayReceiver* to = &receiver;
    table.Register(TD_MEDIA_SHARE, kAnnouncementSize, RelaySender::Anyone,
                   [to](const RelayedData& r) { to->OnMediaShare(ShareAnnouncement::Read(r.data)); });
}
