#pragma once
// Screen sharing's relayed kinds: the broadcast announcement (TD_SCREEN_BROADCAST), the
// presenter's grant to steer it (TD_SCREEN_CONTROL_RIGHT), and remote assistance's
// request and reply. Registered on the room's table by the screen-sharing feature; each
// body reaches the receiver read out, a broadcast only when its sender may announce it
// (CPresenterShare) and a grant only from the member whose broadcast runs. UI thread only.

#include "client/room/PresenterShare.h"

class CRoomMembers;

class IScreenRelayReceiver {
public:
    // state: non-zero on, 0 off (user 0 then).
    virtual void OnScreenBroadcast(const ShareAnnouncement& announcement) = 0;
    virtual void OnScreenControlRight(BYTE grant) = 0;
    virtual void OnRemoteControlRequest(WORD sender, BYTE value) = 0;
    virtual void OnRemoteControlReply(WORD sender, BYTE answer, DWORD password) = 0;

protected:
    ~IScreenRelayReceiver() = default;
};

class CScreenRelay {
public:
    // Registers the kinds on table; members: who is presenter. Both outlive this object's use.
    CScreenRelay(CRelayTable& table, const CRoomMembers& members, IScreenRelayReceiver& receiver);
    CScreenRelay(const CScreenRelay&) = delete;
    CScreenRelay& operator=(const CScreenRelay&) = delete;

    // The room's record of a running broadcast (CPD_SCREEN_BROADCAST): whether to view it.
    bool AdmitRecord(const ShareAnnouncement& record) { return m_broadcast.AdmitRecord(record); }
    bool FollowRecord(const ShareAnnouncement& record, WORD ownId, WORD arrived)
    {
        return m_broadcast.FollowRecord(record, ownId, arrived);
    }

private:
    void OnScreenBroadcast(const RelayedData& relayed);
    void OnScreenControlRight(const RelayedData& relayed);

    const CRelayTable& m_table;
    IScreenRelayReceiver& m_receiver;
    CPresenterShare m_broadcast;
};
