#pragma once
// The panels' side of relayed data: each kind the room lets through arrives here already
// checked for its length and its sender's right, with its fields read out. Called on the
// UI thread inside the conference manager's poll.

#include "client/room/RoomRules.h"

class IRelayReceiver {
public:
    virtual void OnSwitchRoom(const ST_ROOM_INFO& room) = 0;

protected:
    ~IRelayReceiver() = default;
};
