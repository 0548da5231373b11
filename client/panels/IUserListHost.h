#pragma once
// What the member list asks of the main frame beyond the conference commands: the own
// rights and screen broadcast, the relayed requests it sends, the dialogs it opens and
// the members' live private groups. Called on the UI thread only, from the list's own
// event handlers.

#include <string>
#include <vector>

#include "platform/WinTypes.h"

class IUserListHost {
public:
    // The own client may act on other members (free room, presenter or chair).
    virtual bool HasManageRight() = 0;
    virtual bool IsOwnScreenBroadcasting() = 0;
    virtual void SendScreenControlRight(WORD userId, BYTE grant) = 0;
    virtual void SendRemoteControlRequest(WORD userId, BYTE request) = 0;
    // The remote-assistance session's state; 0 or less: none runs.
    virtual int RemoteAssistState() = 0;
    // Setting userc: the chair may ask members for remote assistance.
    virtual bool OffersRemoteControl() = 0;
    // Opens the member's remote audio/video settings.
    virtual void ShowDeviceParam(WORD userId) = 0;
    // The member's current private chat group from the member table (0 none); false
    // when the table does not hold the member.
    virtual bool FindUserGroup(WORD userId, DWORD* group) = 0;
    virtual DWORD OwnGroup() = 0;
    // The names of the rooms a member can be moved to, in the room list's order; moving
    // opens the room form for the member and that row.
    virtual std::vector<std::string> TransferRoomNames() = 0;
    virtual void TransferUser(WORD userId, int row) = 0;

protected:
    ~IUserListHost() = default;
};
