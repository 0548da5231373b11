#pragma once
// The media share's relayed kind, TD_MEDIA_SHARE: registered on the room's table by the
// media-share feature and handed on read out. UI thread only.

#include "client/room/RelayTable.h"
#include "client/room/ShareAnnouncement.h"

class IMediaShareRelayReceiver {
public:
    // state 1 start, 0 stop, 2 restart; others are the receiver's to ignore.
    virtual void OnMediaShare(const ShareAnnouncement& announcement) = 0;

protected:
    ~IMediaShareRelayReceiver() = default;
};

class CMediaShareRelay {
public:
    static void Register(CRelayTable& table, IMediaShareRelayReceiver& receiver);
};
