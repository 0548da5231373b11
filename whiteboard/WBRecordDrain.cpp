/*
 * Each call moves at most one queued block into the records reader and returns its buffer to the
 * queue; Poll adds the period gate.
 */
#include "whiteboard/WBRecordDrain.h"

void CWBRecordDrain::Start()
{
    m_running = true;
    m_last = m_clock.TickMs();
}

bool CWBRecordDrain::Poll()
{
    if (!m_running || !m_queue || m_holds > 0)
        return false;
    const std::uint32_t now = m_clock.TickMs();
    if (qv::TickDiff(now, m_last) < static_cast<std::int32_t>(kPeriodMs))
        return false;
    // The timestamp advances once the period has passed even when no block turns out to be
    // waiting.
    m_last = now;
    return ApplyPending();
}

bool CWBRecordDrain::ApplyPending()
{
    if (!m_running || !m_queue || m_holds > 0)
        return false;
    CDataBuffer* buffer = m_queue->GetDataBuffer(0);
    if (!buffer)
        return false;
    m_records.ApplyRecords(buffer->GetData(), buffer->GetLength());
    m_queue->PutFreeBuffer(buffer);
    return true;
}
