#pragma once
// The room's state and rules apart from the window: members and their states, speech,
// presenter and chair, the room mode, private groups, following the presenter's layout,
// and which relayed data is let through to whom. The main frame owns one, hands it the
// conference manager's notifications and relayed bodies, and carries out what it asks
// through IRoomView (the window) and IRelayReceiver (the panels' relayed data).
//
// UI thread only: the conference manager calls its sinks inside the poll, on that thread.

#include "client/room/LayoutFollow.h"
#include "client/room/PrivateGroups.h"
#include "client/room/RelayTable.h"
#include "client/room/RoomMembers.h"
#include "client/room/RoomRights.h"

class IRelayReceiver;

class CRoom {
public:
    CRoom(IRoomView& view, IConfCommand& command, CPrivateGroups::GroupWriter writer);
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // The manager's member table and room information after login; nulls at release.
    void SetConference(IConfUserManager* table, const ST_CONFERENCE_INFO* info);
    // Registers the room switch with its rule; every feature registers its own relayed
    // kinds.
    void RegisterRelayKinds(IRelayReceiver& receiver);

    CRoomMembers& Members() { return m_members; }
    const CRoomMembers& Members() const { return m_members; }
    CPrivateGroups& Groups() { return m_groups; }
    CLayoutFollow& Layout() { return m_layout; }
    const CLayoutFollow& Layout() const { return m_layout; }
    CRelayTable& Relay() { return m_relay; }

    // What this client may do, from the room information and the own record now.
    CRoomRights Rights() const;
    // Byte 270 of the room's private data: members may record the conference.
    bool IsRecordFlagSet() const;

    // Ends every speech and request but the presenter's, as the member list shows them.
    void StopAllSpeech();

    // The conference manager's notifications.
    void OnUserAdd(const ST_USER_INFO& user);
    void OnUserRemove(WORD userId);
    void OnUserDeviceInfo(const ST_USER_INFO& user);
    void OnUserLeadingStatus(WORD userId, BYTE status, BYTE extra);
    void OnUserType(WORD userId, BYTE userType);
    void OnSpeekStatus(WORD userId, BYTE status, BYTE extra, DWORD value);
    void OnConfMode(BYTE mode);
    // A relayed body: false when its kind is unknown or it was refused.
    bool OnTransmitData(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length);

private:
    void OnPublicSpeech(WORD userId, BYTE status, BYTE extra, DWORD value);
    void OnPrivateSpeech(WORD userId, BYTE status, DWORD value);
    void OnLayoutState(const RelayedData& relayed);
    void RegisterRoomKinds();

    IRoomView& m_view;
    IConfCommand& m_command;
    CRoomMembers m_members;
    CPrivateGroups m_groups;
    CLayoutFollow m_layout;
    CRelayTable m_relay;
};
