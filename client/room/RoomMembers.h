#pragma once
// The room's members as the conference manager's member table holds them, read through
// the table's own interface: lookups, copies taken under the table's lock, the own
// record and its states, private-group membership and the speech parameter kept in a
// record. The table belongs to the manager; this only borrows it.
//
// UI thread only (the thread that polls the manager and so writes the table).

#include <vector>

#include "client/room/RoomRules.h"
#include "confmgr/IConfUserManager.h"

class CRoomMembers {
public:
    // Both borrowed from the manager; null before login and after release.
    void SetTable(IConfUserManager* table, const ST_CONFERENCE_INFO* info);
    IConfUserManager* Table() const { return m_table; }
    const ST_CONFERENCE_INFO* Info() const { return m_info; }

    ST_USER_INFO* Find(WORD userId) const;
    // Every record, copied under the table's lock, in the table's order.
    std::vector<ST_USER_INFO> All() const;
    int Count() const { return m_table ? m_table->GetUserCount() : 0; }

    WORD OwnId() const { return m_info ? m_info->wUserID : 0; }
    bool IsOwn(WORD userId) const { return m_info != nullptr && userId == m_info->wUserID; }
    ST_USER_INFO* Own() const { return Find(OwnId()); }
    BYTE OwnSpeakStatus() const;
    BYTE OwnLeadingStatus() const;
    // The own record's type; the room information's before the table holds the record.
    BYTE OwnUserType() const;
    BYTE RoomMode() const { return m_info ? m_info->bConfMode : kRoomModeFree; }

    // Private groups: the first u32 of a member's private data is his current group.
    static ST_PRIVATE_GROUP_INFO GroupInfo(const BYTE* privateData);
    static DWORD GroupOf(const BYTE* privateData) { return GroupInfo(privateData).dwGroupID; }
    DWORD OwnGroup() const;
    int CountGroupMembers(DWORD groupId) const;

    // The speech parameter a speech notification brought, kept in the member's record.
    static DWORD SpeakParam(const ST_USER_INFO& user);
    void SetSpeakParam(WORD userId, DWORD value);

private:
    IConfUserManager* m_table = nullptr;
    const ST_CONFERENCE_INFO* m_info = nullptr;
};
