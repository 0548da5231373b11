#pragma once
// The room-transfer list as kept in section RoomConfig of the program's ini: at most ten
// rows of six texts. Passwords are stored sealed with the user's password vault, never
// in clear; a stored value without the sealed mark is an old plain password. Pure.

#include <string>
#include <vector>

#include "client/room/RoomRules.h"

class CPasswordVault;

struct RoomListRow {
    std::string name, address, roomId, userName, password, prompt;  // UTF-8

    bool operator==(const RoomListRow&) const = default;
};

class CRoomList {
public:
    static constexpr int kMaxRows = 10;
    static constexpr const char* kSection = "RoomConfig";
    // Prefix of a sealed password value.
    static constexpr const char* kSealedMark = "sealed:";

    static std::vector<RoomListRow> Load(const std::string& iniPath, CPasswordVault& vault);
    // Replaces the whole section; false when the ini cannot be written.
    static bool Save(const std::vector<RoomListRow>& rows, const std::string& iniPath, CPasswordVault& vault);

    // The relayed record: each text in GBK, cut on a character boundary to leave room for
    // its NUL, every other byte zero.
    static ST_ROOM_INFO ToRecord(const RoomListRow& row);
};
