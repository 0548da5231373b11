/*
 * Keeps a task's signal bits and the pump's busy and cancel flags under one mutex with one
 * condition variable, notified when bits are set or the pump goes idle. WaitAny sleeps until a
 * masked bit is set; CancelPump sleeps until EndPump clears busy.
 */
#include "filetransfer/TaskSignals.h"

#include <chrono>

void TaskSignals::Set(unsigned bits)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bits |= bits;
    }
    // notify_all, because waiters for different masks and CancelPump share one variable.
    m_changed.notify_all();
}

void TaskSignals::Reset(unsigned bits)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bits &= ~bits;
}

bool TaskSignals::IsSet(unsigned bit)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return (m_bits & bit) != 0;
}

unsigned TaskSignals::WaitAny(unsigned mask, std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    auto ready = [&] { return (m_bits & mask) != 0; };
    if (timeoutMs == kInfinite)
        m_changed.wait(lock, ready);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return 0;
    const unsigned hit = m_bits & mask;
    // Keeps the lowest set bit: 0b101000 gives 0b001000.
    return hit & (~hit + 1);
}

bool TaskSignals::BeginPump()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pumpCancel)
        return false;
    m_pumpBusy = true;
    return true;
}

void TaskSignals::EndPump()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pumpBusy = false;
    }
    m_changed.notify_all();
}

void TaskSignals::CancelPump()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_pumpCancel = true;
    m_bits &= ~Data;
    m_changed.wait(lock, [&] { return !m_pumpBusy; });
    // Cleared once the pump is idle, so BeginPump refuses only during a cancel.
    m_pumpCancel = false;
}

bool TaskSignals::PumpCancelled()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pumpCancel || (m_bits & Stop) != 0;
}
