/*
 * Queues changes under m_lock with a due tick kDelayMs ahead and hands out the due ones in arrival
 * order. Due times are compared through qv::TickDiff rather than by plain comparison of ticks.
 */
#include "client/devices/VideoSizeChanges.h"

#include <algorithm>

void CVideoSizeChanges::Push(WORD mediaId, int sizeType)
{
    // The clock is read before locking, so time spent waiting for the lock does not shift the due
    // time.
    const std::uint32_t due = m_clock.TickMs() + kDelayMs;
    std::lock_guard guard(m_lock);
    m_pending.push_back(Pending{Change{mediaId, sizeType}, due});
}

std::vector<CVideoSizeChanges::Change> CVideoSizeChanges::TakeDue()
{
    const std::uint32_t now = m_clock.TickMs();
    std::vector<Change> due;
    std::lock_guard guard(m_lock);
    // stable_partition moves the not-yet-due entries to the front in their order, so the tail
    // holds the due ones in push order.
    auto keep = std::stable_partition(m_pending.begin(), m_pending.end(),
                                      [&](const Pending& p) { return qv::TickDiff(now, p.due) < 0; });
    for (auto it = keep; it != m_pending.end(); ++it)
        due.push_back(it->change);
    m_pending.erase(keep, m_pending.end());
    return due;
}

int CVideoSizeChanges::NextDueIn()
{
    const std::uint32_t now = m_clock.TickMs();
    std::lock_guard guard(m_lock);
    if (m_pending.empty())
        return -1;
    // Every entry is scanned for the smallest difference; an overdue change gives a negative
    // difference, which is raised to 0.
    std::int32_t next = qv::TickDiff(m_pending.front().due, now);
    for (const Pending& p : m_pending)
        next = std::min(next, qv::TickDiff(p.due, now));
    return std::max(next, 0);
}
