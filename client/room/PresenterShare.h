#pragma once
// Whose share this client follows (the screen broadcast, the media share): only the
// presenter announces one, and only his own; its end comes from the presenter or from the
// member whose share runs (he may just have lost the presenter role, which is when he ends
// it). The room's record of a running share is followed only when it names the presenter.
// Refusals are logged once per sender. UI thread only.

#include <string>

#include "client/room/RelayTable.h"
#include "client/room/ShareAnnouncement.h"

class CRoomMembers;

class CPresenterShare {
public:
    // kind, record: the names the refusals are logged under. table and members outlive
    // this object.
    CPresenterShare(const CRelayTable& table, const CRoomMembers& members, const char* kind, const char* record);

    // An announcement from sender (state 0 ends the share): whether to act on it.
    bool Admit(WORD sender, const ShareAnnouncement& announcement);
    // The room's record of a running share, naming its member: whether to follow it.
    bool AdmitRecord(const ShareAnnouncement& record);
    // The record as this client comes to read it: at its login to the share's server, when
    // the record changes, and when a member comes (arrived; 0 otherwise). A record naming
    // a member the member list has not brought yet is not refused: it is read again when
    // he comes, whichever of the two a newcomer gets first. One naming nobody, this client
    // or no password names no share.
    bool FollowRecord(const ShareAnnouncement& record, WORD ownId, WORD arrived);
    // The member whose share this client was told of; 0 for none.
    WORD Sharer() const { return m_sharer; }

private:
    bool IsPresenter(WORD userId) const;

    const CRelayTable& m_table;
    const CRoomMembers& m_members;
    const std::string m_kind, m_record;
    WORD m_sharer = 0;
};
