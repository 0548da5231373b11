#pragma once
// What the screen-sharing and media-share controllers take from the frame: the room joined,
// its private data and the status lines. UI thread only.

#include <string>

#include "confmgr/ConfProtocol.h"

class IShareHost {
public:
    // The room joined (servers, ports, passwords, the own id); null outside a room.
    virtual const ST_CONFERENCE_INFO* SharedRoom() const = 0;
    WORD OwnUserId() const
    {
        const ST_CONFERENCE_INFO* room = SharedRoom();
        return room ? room->wUserID : 0;
    }
    // The room's private data (CPD_ offsets); null outside a room.
    virtual const BYTE* RoomPrivateData() const = 0;
    virtual void SetRoomPrivateData(WORD offset, const void* data, WORD size) = 0;
    // The member's name; empty when he is not in the room.
    virtual std::string UserName(WORD userId) = 0;
    virtual void ShowStatusText(const std::string& text) = 0;
    virtual void ShowStatusAndPrompt(const std::string& text) = 0;
    // The own screen broadcast ended: the member list forgets whom it let steer.
    virtual void ClearScreenControlGrants() = 0;
    // That member's right to steer the own broadcast ended at the screen server: his row
    // is no longer ticked.
    virtual void EndScreenControlGrant(WORD userId) = 0;
    // The media-share panel's full-screen button: the share area takes the whole window,
    // or gives it back.
    virtual void ToggleShareFullScreen() = 0;

protected:
    ~IShareHost() = default;
};
