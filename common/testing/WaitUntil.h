#pragma once
// For tests: waits for a condition another thread brings about. The limit is only a
// safety net for a loaded machine; a passing test returns as soon as the condition holds.

#include <chrono>
#include <functional>

#include "platform/Clock.h"

namespace qv::test {

inline bool WaitUntil(const std::function<bool()>& done, int ms = 15000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        qv::SleepMs(2);
    }
    return true;
}

}  // namespace qv::test
