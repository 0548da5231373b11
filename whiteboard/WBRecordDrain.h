#pragma once
// Applies queued whiteboard-record blocks on the UI thread, from a login accepted until
// Stop. The frame calls ApplyPending when blocks arrive; Poll paces blocks to one per 10 ms
// of the injected clock for a caller that polls.

#include <atomic>

#include "platform/Clock.h"
#include "whiteboard/BufferQueue.h"
#include "whiteboard/WBRecords.h"

class CWBRecordDrain {
public:
    static constexpr std::uint32_t kPeriodMs = 10;

    CWBRecordDrain(CWBRecords& records, qv::IClock& clock) : m_records(records), m_clock(clock) {}
    // The session's queue (nullptr when there is none).
    void SetQueue(CBufferQueue* queue) { m_queue = queue; }
    void Start();
    void Stop() { m_running = false; }
    // Holds the drain while a login answer is on its way to the UI thread (any thread may
    // call Hold; the UI thread releases once it has cleared the views), so no record of
    // the new session is applied before the views are cleared.
    void Hold() { ++m_holds; }
    void Release() { --m_holds; }
    bool IsRunning() const { return m_running; }
    // Applies one block when the period has passed and a block is waiting; true when one was.
    bool Poll();
    // Applies one waiting block regardless of the period (not while held); true when one was.
    bool ApplyPending();

private:
    CWBRecords& m_records;
    qv::IClock& m_clock;
    CBufferQueue* m_queue = nullptr;
    bool m_running = false;
    std::atomic<int> m_holds{0};
    std::uint32_t m_last = 0;
};
