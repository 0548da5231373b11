#pragma once
// The media share's relayed kind, TD_MEDIA_SHARE: registered on the room's table by the
// media-share feature and handed on read out, only when its sender may announce it
// (CPresenterShare). UI thread only.

#include "client/room/PresenterShare.h"

class CRoomMembers;

class IMediaShareRelayReceiver {
public:
    // state 1 start, 0 stop, 2 restart; others are the receiver's to ignore.
    virtual void OnMediaShare(const ShareAnnouncement& announcement) = 0;

protected:
    ~IMediaShareRelayReceiver() = default;
};

class CMediaShareRelay {
public:
    // Registers the kind on table; members: who is presenter. Both outlive this object's use.
    CMediaShareRelay(CRelayTable& table, const CRoomMembers& members, IMediaShareRelayReceiver& receiver);
    CMediaShareRelay(const CMediaShareRelay&) = delete;
    CMediaShareRelay& operator=(const CMediaShareRelay&) = delete;

    // The room's record of a running share (CPD_MEDIA_SHARE): whether to receive it.
    bool AdmitRecord(const ShareAnnouncement& record) { return m_share.AdmitRecord(record); }
    bool FollowRecord(const ShareAnnouncement& record, WORD ownId, WORD arrived)
    {
        return m_share.FollowRecord(record, ownId, arrived);
    }

private:
    IMediaShareRelayReceiver& m_receiver;
    CPresenterShare m_share;
};
