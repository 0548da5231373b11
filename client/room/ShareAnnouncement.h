#pragma once
// The body of TD_SCREEN_BROADCAST and TD_MEDIA_SHARE (kAnnouncementSize bytes): state, 0,
// u16 user id, u32 password.

#include <array>
#include <cstring>

#include "client/room/RoomRules.h"

struct ShareAnnouncement {
    BYTE state = 0;
    WORD userId = 0;
    DWORD password = 0;

    // data: at least kAnnouncementSize bytes.
    static ShareAnnouncement Read(const BYTE* data)
    {
        ShareAnnouncement a;
        a.state = data[0];
        std::memcpy(&a.userId, data + 2, 2);
        std::memcpy(&a.password, data + 4, 4);
        return a;
    }
    // The room's private record of a running share (CPD_SCREEN_BROADCAST, CPD_MEDIA_SHARE):
    // u16 user id, u32 password; the state is left 0.
    static ShareAnnouncement ReadRecord(const BYTE* record)
    {
        ShareAnnouncement a;
        std::memcpy(&a.userId, record, 2);
        std::memcpy(&a.password, record + 2, 4);
        return a;
    }
    std::array<BYTE, kAnnouncementSize> Body() const
    {
        std::array<BYTE, kAnnouncementSize> body{state, 0};
        std::memcpy(body.data() + 2, &userId, 2);
        std::memcpy(body.data() + 4, &password, 4);
        return body;
    }
};
