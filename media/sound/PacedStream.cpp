/*
 * Keeps time for streams without hardware: Pace holds each call until its samples are due, under
 * the lock that Abort also takes to wake it.
 */
#include "media/sound/PacedStream.h"

void CPacedStream::Abort()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_aborted = true;
    if (m_error.empty())
        m_error = "aborted";
    m_wake.notify_all();
}

std::string CPacedStream::ErrorText()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}

void CPacedStream::SetError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_error = text;
}

bool CPacedStream::Pace(int samples)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_aborted)
        return false;
    if (!m_paced)
        return true;
    const auto now = std::chrono::steady_clock::now();
    // Once more than 200 ms behind, the schedule restarts at now instead of letting several blocks
    // through at once.
    if (!m_started || m_due < now - std::chrono::milliseconds(200)) {
        m_due = now;  // first block, or so late that catching up would burst
        m_started = true;
    }
    // 960 samples at 48000 Hz move the due time on by 20000 µs.
    m_due += std::chrono::microseconds(static_cast<long long>(samples) * 1000000 / m_rate);
    m_wake.wait_until(lock, m_due, [this] { return m_aborted; });
    return !m_aborted;
}
