#pragma once
// The connections of a reference server that have not logged in yet. Each may wait so
// long for its login; and past a number waiting at once, the one that has waited longest
// is let go, so connections that never log in cannot crowd out the members. Not locked:
// the server calls it under the lock that guards its sessions.

#include <cstdint>
#include <deque>

#include "platform/Clock.h"

class CLoginWaits {
public:
    static constexpr std::uint32_t kDefaultWaitMs = 10000;
    static constexpr int kDefaultMaxWaiting = 64;

    // The clock outlives this.
    explicit CLoginWaits(qv::IClock& clock, std::uint32_t waitMs = kDefaultWaitMs, int maxWaiting = kDefaultMaxWaiting);

    // A new connection starts waiting. The one that must go to make room (it waits no
    // more), or null.
    const void* Add(const void* connection);
    // It logged in or ended: it waits no more.
    void Remove(const void* connection);
    // Whether it still waits and its time has run out.
    bool Expired(const void* connection) const;

private:
    struct Entry {
        const void* connection;
        std::uint32_t since;
    };
    qv::IClock& m_clock;
    const std::uint32_t m_waitMs;
    const int m_maxWaiting;
    std::deque<Entry> m_waiting;  // oldest first
};
