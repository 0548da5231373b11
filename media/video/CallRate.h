#pragma once
// Calls per second of a codec wrapper, reported once a second for the rate log lines.

#include <chrono>

class CCallRate {
public:
    CCallRate() : m_start(std::chrono::steady_clock::now()) {}
    // Counts one call; once a second returns true with the calls per second.
    bool Count(double* rate)
    {
        ++m_calls;
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        if (seconds < 1.0)
            return false;
        *rate = m_calls / seconds;
        m_calls = 0;
        m_start = now;
        return true;
    }

private:
    std::chrono::steady_clock::time_point m_start;
    int m_calls = 0;
};
