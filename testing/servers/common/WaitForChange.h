#pragma once
// How a reference server's tests wait for its state: the predicate runs without the lock
// (it may call the server's own queries), a notify on `changed` wakes the wait early, and
// a short cap on each wait covers a notify that came between the predicate and the wait.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

inline bool WaitForChange(std::mutex& mutex, std::condition_variable& changed, const std::function<bool()>& predicate,
                          int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (predicate())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return predicate();
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(20)));
    }
}
