/*
 * Reads and writes the conference manager's member table through the two pointers SetTable lends
 * it, and the lookups give nullptr, an empty list or a default while those pointers are null.
 * Copying the whole table and writing into one record both happen between the table's Lock and
 * Unlock, while a single Find goes straight to FindUser. The own record is found by the room
 * information's user id. The group and the speech parameter are read out of a record's bytes with
 * memcpy.
 */
#include "client/room/RoomMembers.h"

#include <cstring>

void CRoomMembers::SetTable(IConfUserManager* table, const ST_CONFERENCE_INFO* info)
{
    m_table = table;
    m_info = info;
}

ST_USER_INFO* CRoomMembers::Find(WORD userId) const
{
    return m_table ? m_table->FindUser(userId) : nullptr;
}

std::vector<ST_USER_INFO> CRoomMembers::All() const
{
    std::vector<ST_USER_INFO> users;
    if (m_table == nullptr)
        return users;
    m_table->Lock();
    const int count = m_table->GetUserCount();
    if (count > 0) {
        // The vector is sized to the count first, so GetAllUsers has room to write into it. The
        // count and the copy are both taken inside the same lock.
        users.resize(static_cast<std::size_t>(count));
        const int copied = m_table->GetAllUsers(users.data(), count);
        // Shrinks the vector to the number actually copied, and a negative result leaves it empty;
        // for example, a count of 5 with 3 copied gives 3 records.
        users.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
    }
    m_table->Unlock();
    return users;
}

BYTE CRoomMembers::OwnSpeakStatus() const
{
    const ST_USER_INFO* own = Own();
    return own ? own->bSpeekStatus : kSpeakNone;
}

BYTE CRoomMembers::OwnLeadingStatus() const
{
    const ST_USER_INFO* own = Own();
    return own ? own->bLeadingStatus : kLeadingNone;
}

BYTE CRoomMembers::OwnUserType() const
{
    if (const ST_USER_INFO* own = Own())
        return own->bUserType;
    // When the table has no own record yet, the type comes from the room information, and it is 1
    // when neither is held.
    return m_info ? m_info->bUserType : 1;
}

ST_PRIVATE_GROUP_INFO CRoomMembers::GroupInfo(const BYTE* privateData)
{
    ST_PRIVATE_GROUP_INFO info{};
    if (privateData)
        std::memcpy(&info, privateData, sizeof(info));
    return info;
}

DWORD CRoomMembers::OwnGroup() const
{
    const ST_USER_INFO* own = Own();
    return own ? GroupOf(own->bPrivateData) : kPublicGroup;
}

int CRoomMembers::CountGroupMembers(DWORD groupId) const
{
    int members = 0;
    // Counts over one locked copy of the table, not over live records.
    for (const ST_USER_INFO& user : All())
        if (GroupOf(user.bPrivateData) == groupId)
            ++members;
    return members;
}

DWORD CRoomMembers::SpeakParam(const ST_USER_INFO& user)
{
    DWORD value;
    // memcpy reads the four bytes of reserved with no alignment requirement.
    std::memcpy(&value, user.reserved, sizeof(value));
    return value;
}

void CRoomMembers::SetSpeakParam(WORD userId, DWORD value)
{
    if (m_table == nullptr)
        return;
    m_table->Lock();
    // The write into the record happens under the lock, unlike Find's plain read.
    if (ST_USER_INFO* user = m_table->FindUser(userId))
        std::memcpy(user->reserved, &value, sizeof(value));
    m_table->Unlock();
}
