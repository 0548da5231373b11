/*
 * Both lists share one mutex and one condition variable: Get waits until its list holds a buffer
 * or stop is set, Put appends and wakes every waiter, and stop stays set until ResetStopEvent.
 */
#include "whiteboard/BufferQueue.h"

#include <chrono>

CBufferQueue::CBufferQueue(DWORD count, DWORD bufferSize)
{
    for (DWORD i = 0; i < count; ++i) {
        auto buffer = std::make_unique<CDataBuffer>(bufferSize);
        // With a nonzero size, a buffer reporting zero capacity is dropped, so BufferCount can be
        // below count; a size of 0 keeps every buffer.
        if (bufferSize && buffer->GetCapacity() == 0)
            continue;  // allocation failed: skip it
        m_free.push_back(buffer.get());
        m_all.push_back(std::move(buffer));
    }
}

CBufferQueue::~CBufferQueue()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
    m_free.clear();
    m_data.clear();
}

CDataBuffer* CBufferQueue::Get(std::deque<CDataBuffer*>& list, DWORD ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    auto ready = [&] { return m_stop || !list.empty(); };
    if (ms == qv::kInfinite) {
        // The predicate is checked before waiting, so a stop set earlier returns at once.
        m_changed.wait(lock, ready);
    } else if (!m_changed.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
        return nullptr;
    }
    // Stop wins even when the list holds a buffer.
    if (m_stop)
        return nullptr;
    CDataBuffer* buffer = list.front();
    list.pop_front();
    return buffer;
}

void CBufferQueue::Put(std::deque<CDataBuffer*>& list, CDataBuffer* buffer)
{
    if (!buffer)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        list.push_back(buffer);
    }
    // notify_all because the one condition variable serves both lists; waking a single thread
    // could wake a waiter on the other list.
    m_changed.notify_all();
}

CDataBuffer* CBufferQueue::GetFreeBuffer(DWORD ms)
{
    return Get(m_free, ms);
}
CDataBuffer* CBufferQueue::GetDataBuffer(DWORD ms)
{
    return Get(m_data, ms);
}
void CBufferQueue::PutFreeBuffer(CDataBuffer* buffer)
{
    Put(m_free, buffer);
}
void CBufferQueue::PutDataBuffer(CDataBuffer* buffer)
{
    Put(m_data, buffer);
}

void CBufferQueue::SetStopEvent()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
}

void CBufferQueue::ResetStopEvent()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // No wake is needed: clearing stop releases nobody.
    m_stop = false;
}
