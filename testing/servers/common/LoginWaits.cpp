/*
 * Keeps waiting connections oldest first, with the tick each began; Add evicts the front at the
 * cap, and Expired measures elapsed ticks with TickDiff.
 */
#include "testing/servers/common/LoginWaits.h"

#include <algorithm>

CLoginWaits::CLoginWaits(qv::IClock& clock, std::uint32_t waitMs, int maxWaiting)
    : m_clock(clock), m_waitMs(waitMs), m_maxWaiting(maxWaiting)
{}

const void* CLoginWaits::Add(const void* connection)
{
    const void* crowdedOut = nullptr;
    // With a cap of 0 or less, an empty list still takes the newcomer, so it holds one.
    if (static_cast<int>(m_waiting.size()) >= m_maxWaiting && !m_waiting.empty()) {
        crowdedOut = m_waiting.front().connection;
        m_waiting.pop_front();
    }
    m_waiting.push_back({connection, m_clock.TickMs()});
    return crowdedOut;
}

void CLoginWaits::Remove(const void* connection)
{
    std::erase_if(m_waiting, [connection](const Entry& entry) { return entry.connection == connection; });
}

bool CLoginWaits::Expired(const void* connection) const
{
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
                                 [connection](const Entry& entry) { return entry.connection == connection; });
    // A connection not in the list is never expired.
    return it != m_waiting.end() && qv::TickDiff(m_clock.TickMs(), it->since) >= static_cast<std::int32_t>(m_waitMs);
}
