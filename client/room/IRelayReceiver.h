#pragma once
// The panels' side of relayed data: each kind the room lets through arrives here already
// checked for its length and its sender's right, with its fields read out. Called on the
// UI thread inside the conference manager's poll.

#include "client/room/RoomRules.h"

class IRelayReceiver {
public:
    // state: TD_SCREEN_BROADCAST on (non-zero) / off; TD_MEDIA_SHARE 1 start, 0 stop,
    // 2 restart, others ignored by the receiver.
    virtual void OnScreenBroadcast(bool on, WORD userId, DWORD password) = 0;
    virtual void OnMediaShare(BYTE state, WORD userId, DWORD password) = 0;
    virtual void OnScreenControlRight(BYTE grant) = 0;
    virtual void OnRemoteControlRequest(WORD sender, BYTE value) = 0;
    virtual void OnRemoteControlReply(WORD sender, BYTE answer, DWORD password) = 0;
    virtual void OnSwitchRoom(const ST_ROOM_INFO& room) = 0;

protected:
    ~IRelayReceiver() = default;
};
