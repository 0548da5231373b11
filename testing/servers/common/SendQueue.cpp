/*
 * Producers push under m_mutex, and a thread started on first need pops one entry at a time, sends
 * it with the lock released, then subtracts its cost. The counters m_pushed and m_sent place the
 * half-close after the earlier messages. The destructor's m_stopping and Shutdown free a blocked
 * send.
 */
#include "testing/servers/common/SendQueue.h"

#include <algorithm>

#include <sys/socket.h>

CSendQueue::CSendQueue(qtcpc::FramedConnection& conn, std::size_t limitBytes, std::size_t messageCost)
    : m_conn(conn), m_limit(limitBytes), m_messageCost(messageCost)
{}

CSendQueue::~CSendQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Shutdown comes after the flag is set: a Send blocked on the peer returns, Run relocks, sees
    // m_stopping and returns, so the join cannot hang.
    m_conn.Shutdown();
    if (m_thread.joinable())
        m_thread.join();
}

void CSendQueue::StartLocked()
{
    // Connections that are never answered (garbage, probes) cost no thread.
    if (!m_thread.joinable() && !m_stopping)
        m_thread = std::thread([this] { Run(); });
}

bool CSendQueue::Push(Bytes message)
{
    return PushEntry({std::make_shared<const Bytes>(std::move(message)), false});
}

bool CSendQueue::Push(Shared message)
{
    return PushEntry({std::move(message), false});
}

bool CSendQueue::PushOnce(Bytes message)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // This is a fast path; PushEntry checks again under its lock, since an equal message may
        // be queued in between.
        if (m_once.count(message) != 0)
            return true;
    }
    return PushEntry({std::make_shared<const Bytes>(std::move(message)), true});
}

bool CSendQueue::PushEntry(Entry entry)
{
    std::deque<Entry> dropped;  // let go after the lock
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_conn.IsBroken() || m_stopping || m_overflowed)
            return true;
        if (entry.once && m_once.count(*entry.message) != 0)
            return true;
        const std::size_t cost = CostOf(*entry.message);
        // Example: limit 1048576, cost 128 each, 1048000 waiting. A 600-byte message costs 728 and
        // would make 1048728, so it is refused.
        if (m_waiting + cost > m_limit) {
            m_overflowed = true;  // one refusal: one drop, one log line
            // The peer is dropped: what waits for it would never go.
            for (const Entry& queued : m_queue) {
                // Only queued entries are subtracted: a message Run has already taken off keeps
                // its cost in m_waiting until that send returns.
                m_waiting -= CostOf(*queued.message);
                m_waitingBytes -= queued.message->size();
                --m_waitingMessages;
            }
            m_once.clear();
            dropped.swap(m_queue);
            return false;
        }
        m_waiting += cost;
        m_waitingBytes += entry.message->size();
        ++m_waitingMessages;
        m_peak.messages = std::max(m_peak.messages, m_waitingMessages);
        m_peak.bytes = std::max(m_peak.bytes, m_waitingBytes);
        if (entry.once)
            m_once.insert(*entry.message);
        m_queue.push_back(std::move(entry));
        ++m_pushed;
        StartLocked();
    }
    m_wake.notify_one();
    return true;
}

void CSendQueue::EndAfterQueued()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Run has sent m_pushed messages exactly when those queued so far are gone, since each one
        // counts in m_sent only after its Send returns.
        m_endAfter = m_pushed;
        m_endPending = true;
        StartLocked();
    }
    m_wake.notify_one();
}

std::size_t CSendQueue::Waiting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

CSendQueue::HighWater CSendQueue::Peak()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peak;
}

void CSendQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty() || (m_endPending && m_sent == m_endAfter); });
        if (m_stopping)
            return;
        // This is checked before the queue, so messages pushed after EndAfterQueued come after the
        // half-close.
        if (m_endPending && m_sent == m_endAfter) {
            m_endPending = false;
            ::shutdown(m_conn.Fd(), SHUT_WR);
            continue;
        }
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        // Taken off: an equal notice pushed from now on is news to the peer.
        if (entry.once)
            m_once.erase(*entry.message);
        const Shared message = std::move(entry.message);
        // Unlocked so that Push never waits behind a slow peer.
        lock.unlock();
        // Only this connection waits here; a failed send breaks the connection, which
        // its session notices.
        m_conn.Send(message->data(), static_cast<int>(message->size()));
        lock.lock();
        m_waiting -= CostOf(*message);
        m_waitingBytes -= message->size();
        --m_waitingMessages;
        ++m_sent;
    }
}
