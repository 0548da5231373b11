#pragma once
// The accepting side of a reference server: a thread that takes connections and gives
// each a session thread of its own. Out of descriptors, a connection waits in the listen
// backlog while the loop rests (said once as it starts and once as it ends) instead of
// spinning or giving up. The thread of an ended session is joined when the next
// connection comes or while the loop waits for one, so a server left running holds
// threads for live sessions only.

#include <atomic>
#include <functional>
#include <thread>

#include "platform/qtcpc/Listener.h"
#include "testing/servers/common/AcceptGate.h"
#include "testing/servers/common/SessionThreads.h"

class CSessionAcceptor {
public:
    // Called on the accept thread with a new connection's descriptor, which it owns from
    // then on; what it returns runs on the session's own thread (nothing: no thread).
    using Accepted = std::function<std::function<void()>(int fd)>;
    // One line about the descriptor shortage: its start, or (recovered) its end.
    using Log = CAcceptGate::Log;

    explicit CSessionAcceptor(Log log);
    // Stops accepting and joins every session thread: end their connections first.
    ~CSessionAcceptor();
    CSessionAcceptor(const CSessionAcceptor&) = delete;
    CSessionAcceptor& operator=(const CSessionAcceptor&) = delete;

    // Accepts on the listening listener until StopAccepting; the listener outlives that.
    void Start(qtcpc::Listener& listener, Accepted accepted);
    // Ends the accept thread (closing the listener ends it at once).
    void StopAccepting();
    // Waits for every session thread to return.
    void JoinSessions();
    // Session threads not yet joined.
    int Threads() const;

private:
    void Run(qtcpc::Listener& listener, const Accepted& accepted);

    Log m_log;
    std::thread m_acceptThread;
    std::atomic<bool> m_stop{false};
    CSessionThreads m_sessions;
};
