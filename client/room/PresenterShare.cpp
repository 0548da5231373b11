/*
 * Decides which share announcements and room records this client acts on. m_sharer remembers whose
 * share runs, so that member's stop still passes after he loses the presenter role. Refusals go to
 * the relay table's once-per-sender log.
 */
#include "client/room/PresenterShare.h"

#include "client/room/RoomMembers.h"

CPresenterShare::CPresenterShare(const CRelayTable& table, const CRoomMembers& members, const char* kind,
                                 const char* record)
    : m_table(table), m_members(members), m_kind(kind), m_record(record)
{}

bool CPresenterShare::IsPresenter(WORD userId) const
{
    const ST_USER_INFO* member = m_members.Find(userId);
    return member != nullptr && member->bLeadingStatus == kPresenter;
}

bool CPresenterShare::Admit(WORD sender, const ShareAnnouncement& announcement)
{
    const bool on = announcement.state != 0;
    // Example: member 7 shares and then loses the presenter role. His state 0 fails IsPresenter
    // but matches m_sharer, so it passes and m_sharer becomes 0.
    const bool allowed = on ? IsPresenter(sender) && announcement.userId == sender
                            : IsPresenter(sender) || (m_sharer != 0 && sender == m_sharer);
    if (!allowed) {
        m_table.Refuse(m_kind, sender);
        return false;
    }
    m_sharer = on ? announcement.userId : 0;
    return true;
}

bool CPresenterShare::FollowRecord(const ShareAnnouncement& record, WORD ownId, WORD arrived)
{
    if (record.userId == 0 || record.userId == ownId || record.password == 0)
        return false;
    // Example: member 9 arrives while the record names 4, so false is returned without a refusal
    // and m_sharer is left as it was.
    if ((arrived != 0 && record.userId != arrived) || m_members.Find(record.userId) == nullptr)
        return false;
    return AdmitRecord(record);
}

bool CPresenterShare::AdmitRecord(const ShareAnnouncement& record)
{
    // Any member may write the room's records; only the presenter's own is a share.
    if (!IsPresenter(record.userId)) {
        m_table.Refuse(m_record, record.userId);
        return false;
    }
    // An admitted record sets the sharer, so a later stop from him passes Admit.
    m_sharer = record.userId;
    return true;
}
