#pragma once
// A bounded queue of reusable byte buffers between a producer and a consumer thread: a
// free list and a data list, both FIFO, and a stop switch that makes every wait return
// nullptr at once. The queue owns every buffer for its whole life; a buffer taken from
// one list goes back to one of the two lists, nobody else deletes it.
//
// Only buffers that were actually created are counted: a failed allocation leaves the
// queue smaller, and a waiter is woken only when a list really holds a buffer.
// Any thread may call any operation; the lock is held only to move a node.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Sync.h"
#include "whiteboard/DataBuffer.h"

class CBufferQueue {
public:
    CBufferQueue(DWORD count, DWORD bufferSize);
    ~CBufferQueue();
    CBufferQueue(const CBufferQueue&) = delete;
    CBufferQueue& operator=(const CBufferQueue&) = delete;

    // Wait up to ms (qv::kInfinite allowed) for a buffer; nullptr on stop or time-out.
    CDataBuffer* GetFreeBuffer(DWORD ms);
    CDataBuffer* GetDataBuffer(DWORD ms);
    void PutFreeBuffer(CDataBuffer* buffer);
    void PutDataBuffer(CDataBuffer* buffer);
    void SetStopEvent();
    void ResetStopEvent();
    // Buffers the queue created.
    std::size_t BufferCount() const { return m_all.size(); }

private:
    CDataBuffer* Get(std::deque<CDataBuffer*>& list, DWORD ms);
    void Put(std::deque<CDataBuffer*>& list, CDataBuffer* buffer);

    std::vector<std::unique_ptr<CDataBuffer>> m_all;  // set in the constructor, read-only after
    std::mutex m_lock;                                // guards m_free, m_data, m_stop
    std::condition_variable m_changed;
    std::deque<CDataBuffer*> m_free;
    std::deque<CDataBuffer*> m_data;
    bool m_stop = false;
};
