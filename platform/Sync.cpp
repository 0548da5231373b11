/*
 * Builds an event and a counting semaphore from a mutex, a condition variable and guarded state;
 * WaitFor gives both the same wait with an optional timeout.
 */
#include "platform/Sync.h"

#include <chrono>

namespace qv {

namespace {
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t timeoutMs, Pred pred)
{
    // The predicate form rechecks the state after each wake-up, so a spurious wake-up never ends a
    // wait; wait_for returns the predicate's value when time runs out.
    if (timeoutMs == kInfinite) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}
}  // namespace

void CEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    // A manual event releases all waiters; an auto-reset event wakes one, which takes the signal.
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void CEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

bool CEvent::Wait(std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!WaitFor(m_cv, lock, timeoutMs, [this] { return m_signalled; }))
        return false;
    // Cleared under the same lock, so one Set of an auto-reset event lets only one waiter through.
    if (!m_manual)
        m_signalled = false;
    return true;
}

bool CEvent::IsSet()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_signalled;
}

bool CSemaphore::Release(long count)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (count <= 0 || m_count + count > m_max)
            return false;
        m_count += count;
    }
    // All are woken because releasing several counts can admit several waiters; each takes one
    // count under the lock.
    m_cv.notify_all();
    return true;
}

bool CSemaphore::Wait(std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!WaitFor(m_cv, lock, timeoutMs, [this] { return m_count > 0; }))
        return false;
    --m_count;
    return true;
}

long CSemaphore::Count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

}  // namespace qv
