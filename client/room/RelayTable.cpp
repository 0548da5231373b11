/*
 * Holds one entry per relayed kind and checks each body against it in Dispatch. The length is
 * checked first, then the sender's rights from the member lookup. For kinds marked with
 * WaitForSender, the last body from a sender not yet listed is parked until he arrives. Each
 * refusal is logged once per what and sender.
 */
#include "client/room/RelayTable.h"

#include "client/room/RoomRules.h"
#include "common/TraceLog.h"

void CRelayTable::Register(WORD kind, WORD minLength, RelaySender from, Handler handler, WORD maxLength)
{
    // Assigning a whole new Entry resets waitForSender to false, so WaitForSender must follow
    // Register. Calling it for an unregistered kind does nothing.
    m_entries[kind] = Entry{minLength, maxLength, from, std::move(handler)};
}

void CRelayTable::WaitForSender(WORD kind)
{
    const auto found = m_entries.find(kind);
    if (found != m_entries.end())
        found->second.waitForSender = true;
}

void CRelayTable::OnMemberArrived(WORD userId)
{
    // Each match is moved out and erased before Dispatch runs the full check again, since the
    // arrived member may still lack the right. Insertion into std::map during Dispatch leaves the
    // iterator valid.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->second.sender != userId) {
            ++it;
            continue;
        }
        const WORD kind = it->first;
        const Waiting waiting = std::move(it->second);
        it = m_waiting.erase(it);
        Dispatch(waiting.target, waiting.sender, kind, waiting.body.data(), static_cast<WORD>(waiting.body.size()));
    }
}

bool CRelayTable::Dispatch(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length) const
{
    const auto found = m_entries.find(kind);
    if (found == m_entries.end())
        return false;
    const Entry& entry = found->second;
    // A positive length with null data is dropped too, so a handler can read its minLength bytes.
    if (length < entry.minLength || length > entry.maxLength || (length > 0 && data == nullptr)) {
        WriteTrace("relayed data %d from %d: %d bytes dropped\n", kind, sender, length);
        return false;
    }
    if (entry.from != RelaySender::Anyone) {
        const ST_USER_INFO* from = m_lookup ? m_lookup(sender) : nullptr;
        const bool chair = from != nullptr && from->bUserType == kUserTypeChair;
        const bool presenter = from != nullptr && from->bLeadingStatus == kPresenter;
        const bool allowed = entry.from == RelaySender::Chair       ? chair
                             : entry.from == RelaySender::Presenter ? presenter
                                                                    : chair || presenter;
        // An unknown sender is parked instead of refused, replacing any body already waiting for
        // that kind, and nothing is logged for him.
        if (from == nullptr && entry.waitForSender) {
            m_waiting[kind] =
                Waiting{target, sender, length > 0 ? std::vector<BYTE>(data, data + length) : std::vector<BYTE>{}};
            return false;
        }
        if (!allowed) {
            Refuse("relayed data " + std::to_string(kind), sender);
            return false;
        }
    }
    entry.handler(RelayedData{target, sender, kind, length > 0 ? data : nullptr, length});
    return true;
}

void CRelayTable::Refuse(const std::string& what, WORD sender) const
{
    if (m_refused.insert({what, sender}).second)
        WriteTrace("%s from %d refused\n", what.c_str(), sender);
}
