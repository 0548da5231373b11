#pragma once
// The reference media-stream server on loopback: the server side of the streaming
// library's protocol (streaming/StreamFormats.h). Members log in with their user id and
// the server's password, one connection per user id; a member asks for another member's
// stream (also before that one has connected or shares anything); a sharer is told to
// start sending while anyone watches it and to stop when nobody does. A sharer's pieces
// go to its watchers as they came, one message for one message; its latest stream header
// is kept and sent first to each new watcher. Only the connection logged in under an id
// sends that id's stream. No message longer than members take (kMaxMessage) is relayed
// or kept: its sender's connection ends. Every connection has a bounded send queue: a
// watcher that does not keep up is dropped with one log line (not thinned: a stream with
// holes is of no use to it), the others go on. Connections that do not log in soon are
// let go; ended ones are reaped and their queues freed. Logged-in members are capped per
// peer address and in all (each holds two threads and its queue): a login beyond is
// refused with one log line and waits out its login time. Runs in-process for tests and
// as qvstreamserver.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "platform/WinTypes.h"
#include "platform/qtcpc/Listener.h"
#include "testing/servers/common/LoginWaits.h"
#include "testing/servers/common/SendQueue.h"
#include "testing/servers/common/SessionAcceptor.h"

class CStreamServer {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Login answers.
    static constexpr WORD kLoginOk = 0;
    static constexpr WORD kLoginBadPassword = 1;
    static constexpr WORD kLoginBadUser = 2;
    static constexpr WORD kLoginInUse = 3;       // another connection is logged in under the id
    static constexpr WORD kLoginServerFull = 4;  // as many members as the server takes are logged in
    // Stream request answers.
    static constexpr WORD kRequestOk = 0;
    static constexpr WORD kRequestBadPassword = 5;
    // The longest message: members read into buffers of this size and end a link that
    // brings a longer one.
    static constexpr std::size_t kMaxMessage = 10240;
    // Seconds of a shared stream for each watcher; more waiting is a watcher that stopped
    // reading.
    static constexpr std::size_t kQueueLimit = CSendQueue::kDefaultLimit;
    // A connection that has not logged in after this long is let go, and so is the oldest
    // of those waiting when one more comes.
    static constexpr std::uint32_t kLoginWaitMs = CLoginWaits::kDefaultWaitMs;
    static constexpr int kMaxWaitingLogins = CLoginWaits::kDefaultMaxWaiting;
    // Members logged in at once: from one peer address, and in all.
    static constexpr int kMaxLoginsPerPeer = 128;
    static constexpr int kMaxLogins = 512;

    // password 0: any password logs in and opens any stream. queueLimit: the bytes that may
    // wait for one peer before it is dropped. clock null: the default clock (login waits).
    // maxPerPeer, maxLogins: the caps on logged-in members.
    explicit CStreamServer(DWORD password = 0, std::size_t queueLimit = kQueueLimit, qv::IClock* clock = nullptr,
                           int maxPerPeer = kMaxLoginsPerPeer, int maxLogins = kMaxLogins);
    ~CStreamServer();
    CStreamServer(const CStreamServer&) = delete;
    CStreamServer& operator=(const CStreamServer&) = delete;

    // port 0 takes any free one.
    bool Start(WORD port = 0);
    void Stop();
    WORD Port() const { return m_port; }

    // Test hooks: ends every connection (the clients see a lost link); counts.
    void DropAll();
    int LoggedIn();
    int Watchers(WORD source);
    int Connections();
    // Whether a sharer's stream header is held for new watchers.
    bool HasHeader(WORD source);
    // Messages taken from every connection so far.
    int Handled();
    int SlowDropped() const { return m_slowDropped.load(); }
    int SessionThreads() const { return m_acceptor.Threads(); }
    bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 15000);

private:
    struct Session;
    using SessionPtr = std::shared_ptr<Session>;

    // Takes a new connection: what runs on its session thread.
    std::function<void()> Accepted(int fd);
    void SessionLoop(const SessionPtr& session);
    // False: the connection ends.
    bool Handle(const SessionPtr& session, const std::uint8_t* data, std::size_t length);
    void HandleLogin(const SessionPtr& session, WORD user, DWORD password);
    void HandleWatch(const SessionPtr& session, WORD source, DWORD password, bool start);
    // The one logged-in session of the user id, or null.
    SessionPtr FindLocked(WORD user);
    // Whether one more member from the session's peer would be too many (said in the log).
    bool LoginsFullLocked(const Session& session, WORD user);
    void Push(const SessionPtr& to, Bytes message);
    void Push(const SessionPtr& to, std::shared_ptr<const Bytes> message);
    // Tells the sharer source to start or stop as its watchers come and go.
    void UpdateSharer(WORD source);
    int WatchersLocked(WORD source);
    // The session counts no more: its id is free, its sharer and its header let go.
    void EndSessionLocked(const SessionPtr& session);

    const DWORD m_password;
    const std::size_t m_queueLimit;
    const int m_maxPerPeer;
    const int m_maxLogins;
    qv::IClock& m_clock;
    std::unique_ptr<qtcpc::Listener> m_listener;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_slowDropped{0};
    int m_handled = 0;  // guarded by m_mutex
    WORD m_port = 0;

    std::mutex m_mutex;  // guards the sessions, the login waits, the headers and the sharers' states
    std::condition_variable m_changed;
    std::vector<SessionPtr> m_sessions;
    CLoginWaits m_logins;
    std::map<WORD, std::shared_ptr<const Bytes>> m_headers;  // each sharer's latest header message
    CSessionAcceptor m_acceptor;                             // last: its threads end before the sessions go
};
