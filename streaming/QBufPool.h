#pragma once
// A fixed pool of buffers used as a bounded queue between producers and one consumer:
// producers take a free buffer, fill it and add it to the filled list; the consumer takes
// filled buffers in order and gives them back. The stop flag wakes every waiter and makes
// every wait return null until it is reset. Any thread may call any operation.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Sync.h"
#include "streaming/PoolBuffer.h"

class CQBufPool {
public:
    CQBufPool(int count, DWORD size);
    CQBufPool(const CQBufPool&) = delete;
    CQBufPool& operator=(const CQBufPool&) = delete;

    // Wait at most ms (qv::kInfinite: for ever); null on stop or time-out.
    CPoolBuffer* GetFreeBuffer(std::uint32_t ms);
    CPoolBuffer* GetBusyBuffer(std::uint32_t ms);
    // false for a null buffer.
    bool AddFreeBuffer(CPoolBuffer* buffer);
    bool AddBusyBuffer(CPoolBuffer* buffer);
    void SetStop();
    void ResetStop();

private:
    CPoolBuffer* Take(std::deque<CPoolBuffer*>& list, std::uint32_t ms);
    bool Put(std::deque<CPoolBuffer*>& list, CPoolBuffer* buffer);

    std::vector<std::unique_ptr<CPoolBuffer>> m_all;
    std::mutex m_lock;  // guards m_free, m_busy, m_stop
    std::condition_variable m_changed;
    std::deque<CPoolBuffer*> m_free;
    std::deque<CPoolBuffer*> m_busy;
    bool m_stop = false;
};
