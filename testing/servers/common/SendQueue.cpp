#include "testing/servers/common/SendQueue.h"

#include <sys/socket.h>

CSendQueue::CSendQueue(qtcpc::FramedConnection& conn, std::size_t limitBytes) : m_conn(conn), m_limit(limitBytes) {}

CSendQueue::~CSendQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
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
    return Push(std::make_shared<const Bytes>(std::move(message)));
}

bool CSendQueue::Push(Shared message)
{
    std::deque<Shared> dropped;  // let go after the lock
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_conn.IsBroken() || m_stopping || m_overflowed)
            return true;
        if (m_waiting + message->size() > m_limit) {
            m_overflowed = true;  // one refusal: one drop, one log line
            // The peer is dropped: what waits for it would never go.
            for (const Shared& queued : m_queue)
                m_waiting -= queued->size();
            dropped.swap(m_queue);
            return false;
        }
        m_waiting += message->size();
        m_queue.push_back(std::move(message));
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

void CSendQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty() || (m_endPending && m_sent == m_endAfter); });
        if (m_stopping)
            return;
        if (m_endPending && m_sent == m_endAfter) {
            m_endPending = false;
            ::shutdown(m_conn.Fd(), SHUT_WR);
            continue;
        }
        Shared message = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // Only this connection waits here; a failed send breaks the connection, which
        // its session notices.
        m_conn.Send(message->data(), static_cast<int>(message->size()));
        lock.lock();
        m_waiting -= message->size();
        ++m_sent;
    }
}
