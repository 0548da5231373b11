/*
 * Creates count buffers of size bytes, all free at first. m_all owns them, while both deques hold
 * only pointers. Take and Put serve either list under one lock and one condition variable, so each
 * Put wakes the waiters of both lists.
 */
#include "streaming/QBufPool.h"

#include <chrono>

CQBufPool::CQBufPool(int count, DWORD size)
{
    for (int i = 0; i < count; ++i) {
        m_all.push_back(std::make_unique<CPoolBuffer>(size));
        m_free.push_back(m_all.back().get());
    }
}

CPoolBuffer* CQBufPool::Take(std::deque<CPoolBuffer*>& list, std::uint32_t ms)
{
    std::unique_lock lock(m_lock);
    auto ready = [&] { return m_stop || !list.empty(); };
    if (ms == qv::kInfinite)
        m_changed.wait(lock, ready);
    else
        m_changed.wait_for(lock, std::chrono::milliseconds(ms), ready);
    // A stop returns null even when a buffer is listed; after a time-out the list may still be
    // empty.
    if (m_stop || list.empty())
        return nullptr;
    CPoolBuffer* buffer = list.front();
    list.pop_front();
    return buffer;
}

bool CQBufPool::Put(std::deque<CPoolBuffer*>& list, CPoolBuffer* buffer)
{
    if (buffer == nullptr)
        return false;
    {
        std::lock_guard lock(m_lock);
        list.push_back(buffer);
    }
    m_changed.notify_all();
    return true;
}

CPoolBuffer* CQBufPool::GetFreeBuffer(std::uint32_t ms)
{
    return Take(m_free, ms);
}
CPoolBuffer* CQBufPool::GetBusyBuffer(std::uint32_t ms)
{
    return Take(m_busy, ms);
}
bool CQBufPool::AddFreeBuffer(CPoolBuffer* buffer)
{
    return Put(m_free, buffer);
}
bool CQBufPool::AddBusyBuffer(CPoolBuffer* buffer)
{
    return Put(m_busy, buffer);
}

void CQBufPool::SetStop()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
}

// No notification is needed, since no one waits for the stop to clear.
void CQBufPool::ResetStop()
{
    std::lock_guard lock(m_lock);
    m_stop = false;
}
