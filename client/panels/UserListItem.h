#pragma once
// One row of the member list: the member's record as the list keeps it, how it is
// copied from the member table's record, and where a row goes in the list. Pure.
//
// The order: the own member first; then the chairs, by presenter status 2, 1, 0; then
// the other members by type, within a type by presenter status 2, 1, 0, and among those
// with presenter status 0 by speech status 2, 1, 0. Rows that compare equal keep their
// arrival order. A member of a higher type never moves above one of a lower type.

#include <cstddef>
#include <vector>

#include "confmgr/ConfProtocol.h"

struct ST_USER_LIST_ITEM {
    WORD wUserID;
    char szUserName[64];  // GBK as the member table holds it, NUL-terminated
    BYTE bUserType;       // 0 chair, 1 attendee, other values a third kind
    BYTE bLeadingStatus;  // 0 none, 1 applied, 2 presenter
    BYTE bSpeakStatus;    // 0 none, 1 applied, 2 speaking
    BYTE bVideoState;     // bit n: camera n is broadcast
    BYTE bRecvVideo;      // bit n: this client receives camera n (kept here only)
    BYTE bHasAudio;
    BYTE bHasVideo;  // bit n: camera n can send
    BYTE bVideoDevicesCount;
    BYTE bVideoDeviceIndex;
    BYTE abPrivateData[USER_PRIVATE_DATA_SIZE];
};

// Copies every field but bRecvVideo from the member record. The name is copied with a
// bound: at most 63 bytes, never half a double-byte character, always terminated.
void CopyUserInfo(const ST_USER_INFO& from, ST_USER_LIST_ITEM& to);

// True when the new row goes before the existing one (neither is the own row).
bool InsertsBefore(const ST_USER_LIST_ITEM& added, const ST_USER_LIST_ITEM& existing);

// The index at which a row for added goes among rows (in list order). The own member
// goes to 0; any other scans from the top, skipping the own row, to the first row it
// goes before, else to the end.
std::size_t InsertIndex(const std::vector<const ST_USER_LIST_ITEM*>& rows, const ST_USER_LIST_ITEM& added,
                        WORD ownUserId);
