#include "media/buffers/BufferPool.h"

#include <chrono>
#include <new>

// A pool that allocates up to `count` buffers. Consumers wait in Take on the condition variable of
// the list they want, under m_mutex. The stop flag and the filled-wake flag end those waits early.
// m_all owns every buffer, so the destructor deletes even those still held outside the lists.
CBufferPool::CBufferPool(int count, DWORD capacity)
{
    for (int i = 0; i < count; ++i) {
        auto* buffer = new (std::nothrow) CMediaBuffer(capacity);
        // A failed allocation stops filling, so Count() may be below `count`.
        if (!buffer)
            break;
        m_all.push_back(buffer);
        m_free.push_back(buffer);
    }
}

CBufferPool::~CBufferPool()
{
    // Setting stop first releases any thread still waiting in Take.
    SetStop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.clear();
        m_filled.clear();
    }
    for (CMediaBuffer* buffer : m_all)
        delete buffer;
}

CMediaBuffer* CBufferPool::Take(std::deque<CMediaBuffer*>& list, std::condition_variable& cv, DWORD ms, bool* woken)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is rechecked after each wakeup, so spurious wakeups keep waiting.
    auto ready = [&] { return m_stop || !list.empty() || (woken && *woken); };
    if (ms == qv::kInfinite) {
        cv.wait(lock, ready);
    } else if (!cv.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
        return nullptr;
    }
    // The wake flag is consumed here, so one WakeFilled ends a single wait.
    if (woken)
        *woken = false;
    // Stop wins over available buffers, and a wake with an empty list returns nullptr.
    if (m_stop || list.empty())
        return nullptr;
    CMediaBuffer* buffer = list.front();
    list.pop_front();
    return buffer;
}

CMediaBuffer* CBufferPool::GetFree(DWORD ms)
{
    return Take(m_free, m_freeCv, ms);
}

CMediaBuffer* CBufferPool::GetFilled(DWORD ms)
{
    return Take(m_filled, m_filledCv, ms, &m_filledWoken);
}

void CBufferPool::PutFree(CMediaBuffer* buffer)
{
    if (!buffer)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(buffer);
    }
    // Notifying after the lock is released lets the woken thread take the mutex at once.
    m_freeCv.notify_one();
}

void CBufferPool::PutFilled(CMediaBuffer* buffer)
{
    if (!buffer)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filled.push_back(buffer);
    }
    m_filledCv.notify_one();
}

void CBufferPool::WakeFilled()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filledWoken = true;
    }
    m_filledCv.notify_all();
}

void CBufferPool::SetStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_freeCv.notify_all();
    m_filledCv.notify_all();
}

void CBufferPool::ResetStop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
}
