/*
 * Implements the in-memory member table that the room reads, and the fixture constructor that
 * connects a room to the mocks. Each member record is allocated on the heap, so a reference
 * returned by Add stays valid as more members join. The constructor sets this client's conference
 * info and puts it in the table first. It then gives the table and info to the room, and only
 * after that registers the room's relay kinds and the chat, device and file relays on the room's
 * relay.
 */
#include "client/tests/RoomTestSupport.h"

#include <algorithm>
#include <cstdio>

namespace roomtest {

ST_USER_INFO& MemberTable::Add(WORD userId, const char* name, BYTE userType)
{
    auto user = std::make_unique<ST_USER_INFO>();
    user->wUserID = userId;
    // snprintf cuts a name that is too long for szUserName and still ends it with a terminator, so
    // a long test name cannot overrun the record.
    std::snprintf(user->szUserName, sizeof(user->szUserName), "%s", name);
    user->bUserType = userType;
    m_users.push_back(std::move(user));
    return *m_users.back();
}

void MemberTable::Remove(WORD userId)
{
    // Erases every record with this id, not just the first one; an id that is not present leaves
    // the table unchanged.
    m_users.erase(
        std::remove_if(m_users.begin(), m_users.end(), [&](const auto& user) { return user->wUserID == userId; }),
        m_users.end());
}

void MemberTable::SetGroup(WORD userId, DWORD group, DWORD previous, BYTE savedSpeak)
{
    const ST_PRIVATE_GROUP_INFO record{group, previous, savedSpeak};
    // Writes the group record over the start of bPrivateData, which is where the room's group
    // logic reads it. The member must already be in the table.
    std::memcpy(FindUser(userId)->bPrivateData, &record, sizeof(record));
}

ST_USER_INFO* MemberTable::FindUser(WORD userId)
{
    for (const auto& user : m_users)
        if (user->wUserID == userId)
            return user.get();
    return nullptr;
}

int MemberTable::GetAllUsers(ST_USER_INFO* users, int capacity)
{
    // When the buffer is too small, returns -1 and copies nothing; otherwise copies in joining
    // order and returns the count.
    if (capacity < GetUserCount())
        return -1;
    for (std::size_t i = 0; i < m_users.size(); ++i)
        users[i] = *m_users[i];
    return GetUserCount();
}

int MemberTable::GetUserName(WORD userId, char* name, int size)
{
    const ST_USER_INFO* user = FindUser(userId);
    // Returns 0 for an unknown id or a non-positive size; otherwise returns the length actually
    // copied, which may be shorter than the stored name.
    if (user == nullptr || size <= 0)
        return 0;
    std::snprintf(name, static_cast<std::size_t>(size), "%s", user->szUserName);
    return static_cast<int>(std::strlen(name));
}

BYTE MemberTable::GetUserVideoState(WORD userId)
{
    const ST_USER_INFO* user = FindUser(userId);
    return user ? user->bVideoState : 0;
}

RoomTest::RoomTest(BYTE mode)
    : room(view, command, [this](WORD userId, const ST_PRIVATE_GROUP_INFO& group) {
          groupWrites.push_back({userId, group});
      })
{
    info.wUserID = kOwnId;
    info.bUserType = 1;
    info.bConfMode = mode;
    // This client is added before any member, so it is always first in the table's order.
    table.Add(kOwnId, "me");
    room.SetConference(&table, &info);
    room.RegisterRelayKinds(receiver);
    RegisterChatRelay(room.Relay(), chat);
    RegisterDeviceRelay(room.Relay(), devices);
    RegisterFileRelay(room.Relay(), files);
}

}  // namespace roomtest
