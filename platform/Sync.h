#pragma once
// Thread synchronisation objects with the shapes the suite's code expects.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qv {

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// A re-entrant lock (a critical section).
class CCriticalSection {
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    // For std::lock_guard / std::unique_lock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// A manual- or auto-reset event.
class CEvent {
public:
    explicit CEvent(bool manualReset = false, bool initialState = false)
        : m_manual(manualReset), m_signalled(initialState)
    {}
    void Set();
    void Reset();
    // true when signalled within timeoutMs (kInfinite waits for ever).
    bool Wait(std::uint32_t timeoutMs = kInfinite);
    bool IsSet();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_manual;
    bool m_signalled;
};

// A counting semaphore with a maximum count.
class CSemaphore {
public:
    CSemaphore(long initialCount, long maximumCount) : m_count(initialCount), m_max(maximumCount) {}
    // false when the count would exceed the maximum (nothing is released then).
    bool Release(long count = 1);
    bool Wait(std::uint32_t timeoutMs = kInfinite);
    long Count();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    long m_count;
    long m_max;
};

}  // namespace qv
