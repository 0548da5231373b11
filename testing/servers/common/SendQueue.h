#pragma once
// The outgoing messages of one server connection, sent by a thread of their own, so a
// peer that stops reading holds up only itself. The queue is bounded: once more than
// the limit waits, Push refuses and the server drops that peer. With a message cost, the
// limit counts what each message costs the server (its bytes and the allocations that
// hold it), so a stream of tiny messages holds no more memory than a few large ones.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/qtcpc/FramedConnection.h"

class CSendQueue {
public:
    using Bytes = std::vector<std::uint8_t>;
    // A message sent to many peers: each queue holds it, none copies it.
    using Shared = std::shared_ptr<const Bytes>;
    // Seconds of media or thousands of notices: more is a peer that stopped reading.
    static constexpr std::size_t kDefaultLimit = 1 << 20;
    // What a queued message costs beyond its bytes: the shared block and the vector, the
    // heap's rounding of its bytes, and its slot in the queue.
    static constexpr std::size_t kMessageCost = 128;
    // The most that waited at once: messages, and their bytes alone.
    struct HighWater {
        std::size_t messages = 0;
        std::size_t bytes = 0;
    };

    // The connection must outlive the queue. messageCost: what each message counts against
    // the limit beyond its bytes (kMessageCost: what it really holds; 0 counts bytes alone,
    // for a queue whose limit is sized to replay a history of small messages).
    explicit CSendQueue(qtcpc::FramedConnection& conn, std::size_t limitBytes = kDefaultLimit,
                        std::size_t messageCost = 0);
    // Shuts the connection down (a send blocked on the peer returns) and ends the thread.
    ~CSendQueue();
    CSendQueue(const CSendQueue&) = delete;
    CSendQueue& operator=(const CSendQueue&) = delete;

    // Never waits. False, once, for the message that would take the bytes waiting beyond
    // the limit: the caller drops the peer, and what waited is let go at once. From then
    // on, and once the connection broke, messages are let go.
    bool Push(Bytes message);
    bool Push(Shared message);
    // As Push, except that nothing is queued while an equal message pushed with PushOnce
    // still waits: repeated notices of one kind cost one slot until the peer takes it.
    bool PushOnce(Bytes message);
    // Once the messages queued so far have gone, the sending side of the stream ends
    // (half-close): they still arrive before the end of the stream.
    void EndAfterQueued();
    // What the messages queued and not yet sent cost (their bytes and the message cost each).
    std::size_t Waiting();
    HighWater Peak();

private:
    struct Entry {
        Shared message;
        bool once = false;  // pushed with PushOnce: counted in m_once while it waits
    };
    std::size_t CostOf(const Bytes& message) const { return message.size() + m_messageCost; }
    bool PushEntry(Entry entry);
    void StartLocked();
    void Run();

    qtcpc::FramedConnection& m_conn;
    const std::size_t m_limit;
    const std::size_t m_messageCost;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_queue;
    std::set<Bytes> m_once;          // the PushOnce messages that wait
    std::size_t m_waiting = 0;       // cost queued, including the one being sent
    std::size_t m_waitingBytes = 0;  // their bytes alone
    std::size_t m_waitingMessages = 0;
    HighWater m_peak;
    std::uint64_t m_pushed = 0;    // messages ever queued
    std::uint64_t m_sent = 0;      // messages ever taken off the queue and sent
    std::uint64_t m_endAfter = 0;  // half-close once m_sent reaches it
    bool m_endPending = false;
    bool m_stopping = false;
    bool m_overflowed = false;
    std::thread m_thread;  // started with the first message
};
