/*
 * Copies member-table records into list records and decides where a new record goes in the member
 * order. CopyUserInfo copies field by field and trims the name to whole GBK characters; the
 * table's speech field is bSpeekStatus. InsertsBefore compares one pair of records, and
 * InsertIndex walks the rows with it while keeping the own member first.
 */
#include "client/panels/UserListItem.h"

#include <cstring>
#include <string_view>

#include "client/room/RoomRules.h"
#include "platform/TextCodec.h"

// These size checks back the field-wide memcpy of the private data and the name bound used below.
static_assert(sizeof(ST_USER_LIST_ITEM::szUserName) == sizeof(ST_USER_INFO::szUserName));
static_assert(sizeof(ST_USER_LIST_ITEM::abPrivateData) == sizeof(ST_USER_INFO::bPrivateData));

void CopyUserInfo(const ST_USER_INFO& from, ST_USER_LIST_ITEM& to)
{
    to.wUserID = from.wUserID;
    // The table's field may come without a terminator.
    const std::size_t length = strnlen(from.szUserName, sizeof(from.szUserName));
    // The limit is the field size minus one, so a terminator always fits, and a two-byte character
    // is never cut in half.
    const std::size_t kept = qv::GbkWholePrefix(std::string_view(from.szUserName, length), sizeof(to.szUserName) - 1);
    std::memset(to.szUserName, 0, sizeof(to.szUserName));
    std::memcpy(to.szUserName, from.szUserName, kept);
    to.bUserType = from.bUserType;
    to.bLeadingStatus = from.bLeadingStatus;
    to.bSpeakStatus = from.bSpeekStatus;
    to.bVideoState = from.bVideoState;
    to.bHasAudio = from.bHasAudio;
    to.bHasVideo = from.bHasVideo;
    to.bVideoDevicesCount = from.bVideoDevicesCount;
    to.bVideoDeviceIndex = from.bVideoDeviceIndex;
    std::memcpy(to.abPrivateData, from.bPrivateData, sizeof(to.abPrivateData));
}

bool InsertsBefore(const ST_USER_LIST_ITEM& added, const ST_USER_LIST_ITEM& existing)
{
    // A lower user type goes first; within the same type, a higher presenter status and then a
    // higher speech status go first.
    if (existing.bUserType != added.bUserType)
        return existing.bUserType > added.bUserType;
    if (existing.bLeadingStatus < added.bLeadingStatus)
        return true;
    // Chairs are ordered by presenter status only.
    return existing.bUserType != kUserTypeChair && existing.bLeadingStatus != kLeadingWaiting &&
           existing.bLeadingStatus != kPresenter && existing.bSpeakStatus < added.bSpeakStatus;
}

std::size_t InsertIndex(const std::vector<const ST_USER_LIST_ITEM*>& rows, const ST_USER_LIST_ITEM& added,
                        WORD ownUserId)
{
    // The own member always takes row 0, and the loop skips the own row, so no one is placed above
    // it.
    if (added.wUserID == ownUserId)
        return 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->wUserID != ownUserId && InsertsBefore(added, *rows[i]))
            return i;
    }
    // A record that beats no row goes last; records equal to existing ones go after them.
    return rows.size();
}
