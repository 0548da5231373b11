/*
 * Reads and writes the room-transfer rows as numbered keys (RoomName0, RoomIP0, ...) in one ini
 * section, opening sealed passwords through the vault on load and sealing them on save. ToRecord
 * packs one row into the fixed GBK record. Load and Save share the key names and the ten-row cap,
 * so a saved list loads back the same.
 */
#include "client/panels/RoomList.h"

#include <algorithm>
#include <cstring>
#include <openssl/crypto.h>

#include "common/PasswordVault.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

namespace {

constexpr std::size_t kMaxValue = 255;

std::string Key(const char* name, int index)
{
    return name + std::to_string(index);
}

std::string Read(const char* name, int index, const std::string& path, std::size_t maxChars = kMaxValue)
{
    return qv::IniFile::GetString(CRoomList::kSection, Key(name, index), "", path, maxChars);
}

bool Write(const char* name, int index, const std::string& value, const std::string& path)
{
    return qv::IniFile::WriteString(CRoomList::kSection, Key(name, index).c_str(), value.c_str(), path);
}

}  // namespace

std::vector<RoomListRow> CRoomList::Load(const std::string& iniPath, CPasswordVault& vault)
{
    // A missing, negative or oversized RoomCount is held to 0..10, so at most ten rows are read.
    const int count = std::clamp(qv::IniFile::GetInt(kSection, "RoomCount", 0, iniPath), 0, kMaxRows);
    std::vector<RoomListRow> rows;
    for (int i = 0; i < count; ++i) {
        RoomListRow row;
        row.name = Read("RoomName", i, iniPath);
        row.address = Read("RoomIP", i, iniPath);
        row.roomId = Read("RoomID", i, iniPath);
        row.userName = Read("UserName", i, iniPath);
        row.prompt = Read("PromptMsg", i, iniPath);
        // A sealed value is longer than the password it holds.
        std::string stored = Read("UserPassw", i, iniPath, 1024);
        const std::size_t mark = std::strlen(kSealedMark);
        // A value starting with the mark is handed to the vault without it; any other value is the
        // password itself, cut to 255 characters.
        if (stored.compare(0, mark, kSealedMark) == 0)
            row.password = vault.Open(stored.substr(mark));
        else
            row.password = stored.substr(0, kMaxValue);
        // Wipes the read copy of the stored value, sealed or not, before it goes out of scope.
        OPENSSL_cleanse(stored.data(), stored.size());
        rows.push_back(std::move(row));
    }
    return rows;
}

bool CRoomList::Save(const std::vector<RoomListRow>& rows, const std::string& iniPath, CPasswordVault& vault)
{
    // Rows beyond the new count (and their sealed passwords) go with the old section.
    qv::IniFile::WriteString(kSection, nullptr, nullptr, iniPath);
    // Rows past the tenth are not written.
    const int count = std::min(static_cast<int>(rows.size()), kMaxRows);
    bool ok = qv::IniFile::WriteInt(kSection, "RoomCount", count, iniPath);
    for (int i = 0; i < count; ++i) {
        const RoomListRow& row = rows[static_cast<std::size_t>(i)];
        // The write comes before && ok, so every key is still written after one fails; ok ends
        // false if any write failed.
        ok = Write("RoomName", i, row.name, iniPath) && ok;
        ok = Write("RoomIP", i, row.address, iniPath) && ok;
        ok = Write("RoomID", i, row.roomId, iniPath) && ok;
        ok = Write("UserName", i, row.userName, iniPath) && ok;
        // Without a vault key the password is left out rather than written in clear.
        const std::string sealed = row.password.empty() ? std::string() : vault.Seal(row.password);
        // An empty password, or a seal that comes back empty, stores an empty value instead of a
        // bare mark.
        ok = Write("UserPassw", i, sealed.empty() ? std::string() : kSealedMark + sealed, iniPath) && ok;
        ok = Write("PromptMsg", i, row.prompt, iniPath) && ok;
    }
    return ok;
}

ST_ROOM_INFO CRoomList::ToRecord(const RoomListRow& row)
{
    // Zero-initialised so the bytes after each written text stay zero.
    ST_ROOM_INFO room{};
    qv::WriteGbkField(row.name, room.szRoomName, sizeof room.szRoomName);
    qv::WriteGbkField(row.address, room.szRoomIP, sizeof room.szRoomIP);
    qv::WriteGbkField(row.roomId, room.szRoomID, sizeof room.szRoomID);
    qv::WriteGbkField(row.userName, room.szUserName, sizeof room.szUserName);
    qv::WriteGbkField(row.password, room.szUserPassw, sizeof room.szUserPassw);
    qv::WriteGbkField(row.prompt, room.szPromptMsg, sizeof room.szPromptMsg);
    return room;
}
