#pragma once
// The panels' side of relayed data: each kind the room lets through arrives here already
// checked for its length and its sender's right, with its fields read out. Called on the
// UI thread inside the conference manager's poll.

#include "client/room/RoomRules.h"

class IRelayReceiver {
public:
    virtual void OnChatText(WORD target, WORD sender, const BYTE* data, WORD length) = 0;
    // Device settings: a member asks for ours; a member's answer (2,849 bytes); the
    // chair's new settings for ours (87 bytes). The sender decides whether an answer is
    // the one asked for.
    virtual void OnDeviceParamRequest(WORD sender) = 0;
    virtual void OnDeviceParamAnswer(WORD sender, const BYTE* data, WORD length) = 0;
    virtual void OnDeviceParamSet(WORD sender, const BYTE* data, WORD length) = 0;
    virtual void OnCameraControl(int camera, BYTE command) = 0;
    // form 0 (offer: the whole body, its name inside it), 1 cancelled, 2 receive started.
    virtual void OnFileOffer(BYTE form, const BYTE* data, WORD sender) = 0;
    // transferId: NUL-terminated, at most 36 characters.
    virtual void OnFileReply(BYTE answer, const char* transferId, WORD sender) = 0;
    virtual void OnSwitchRoom(const ST_ROOM_INFO& room) = 0;

protected:
    ~IRelayReceiver() = default;
};
