#pragma once
// A bounded queue between one producer and one consumer thread: a fixed set of reusable
// buffers moves from the free list to the filled list and back. Every Get waits with a
// limit and gives up at once while the stop flag is set, so stopping releases both sides.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "media/buffers/MediaBuffer.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CBufferPool {
public:
    // count buffers of `capacity` bytes each (0: they grow on first use), all free.
    CBufferPool(int count, DWORD capacity);
    ~CBufferPool();
    CBufferPool(const CBufferPool&) = delete;
    CBufferPool& operator=(const CBufferPool&) = delete;

    // Waits up to ms milliseconds (qv::kInfinite: no limit); nullptr on stop or timeout.
    CMediaBuffer* GetFree(DWORD ms);
    CMediaBuffer* GetFilled(DWORD ms);
    // A null buffer is ignored.
    void PutFree(CMediaBuffer* buffer);
    void PutFilled(CMediaBuffer* buffer);

    void SetStop();
    void ResetStop();
    // Ends the current GetFilled wait, or the next one if none waits, at once (nullptr when
    // nothing is filled): the consumer then looks at its other state.
    void WakeFilled();

    int Count() const { return static_cast<int>(m_all.size()); }

private:
    CMediaBuffer* Take(std::deque<CMediaBuffer*>& list, std::condition_variable& cv, DWORD ms, bool* woken = nullptr);

    std::vector<CMediaBuffer*> m_all;
    std::deque<CMediaBuffer*> m_free;
    std::deque<CMediaBuffer*> m_filled;
    std::mutex m_mutex;
    std::condition_variable m_freeCv;
    std::condition_variable m_filledCv;
    bool m_stop = false;
    bool m_filledWoken = false;
};
