#pragma once
// The reference media-stream server on loopback: the server side of the streaming
// library's protocol (streaming/StreamFormats.h). Members log in with their user id and
// the server's password; a member asks for another member's stream (also before that one
// has connected or shares anything); a sharer is told to start sending while anyone
// watches it and to stop when nobody does. A sharer's pieces go to its watchers as they
// came, one message for one message; its latest stream header is kept and sent first to
// each new watcher. Every connection has a bounded send queue: a watcher that does not
// keep up is dropped with one log line, the others go on. Runs in-process for tests and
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

#include "platform/WinTypes.h"
#include "platform/qtcpc/Listener.h"
#include "testing/servers/common/SessionAcceptor.h"

class CStreamServer {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Login answers.
    static constexpr WORD kLoginOk = 0;
    static constexpr WORD kLoginBadPassword = 1;
    static constexpr WORD kLoginBadUser = 2;
    // Stream request answers.
    static constexpr WORD kRequestOk = 0;
    static constexpr WORD kRequestBadPassword = 5;

    // password 0: any password logs in and opens any stream. queueLimit: the bytes that may
    // wait for one peer before it is dropped.
    explicit CStreamServer(DWORD password = 0, std::size_t queueLimit = 4u << 20);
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
    int SlowDropped() const { return m_slowDropped.load(); }
    bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 15000);

private:
    struct Session;
    using SessionPtr = std::shared_ptr<Session>;

    // Takes a new connection: what runs on its session thread.
    std::function<void()> Accepted(int fd);
    void SessionLoop(SessionPtr session);
    void Handle(const SessionPtr& session, const std::uint8_t* data, std::size_t length);
    void Push(const SessionPtr& to, Bytes message);
    // Tells the sharer source to start or stop as its watchers come and go.
    void UpdateSharer(WORD source);
    int WatchersLocked(WORD source);
    void EndSession(const SessionPtr& session);

    const DWORD m_password;
    const std::size_t m_queueLimit;
    std::unique_ptr<qtcpc::Listener> m_listener;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_slowDropped{0};
    WORD m_port = 0;

    std::mutex m_mutex;  // guards the sessions, the headers and the sharers' states
    std::condition_variable m_changed;
    std::vector<SessionPtr> m_sessions;
    std::map<WORD, Bytes> m_headers;  // each sharer's latest header message
    CSessionAcceptor m_acceptor;      // last: its threads end before the sessions go
};
