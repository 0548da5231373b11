/*
 * One accept thread hands each descriptor to the callback and any returned body to
 * CSessionThreads; each timed-out or failed accept reaps ended sessions, and the stop flag is read
 * between accepts.
 */
#include "testing/servers/common/SessionAcceptor.h"

namespace {

// How long one accept waits before the loop looks at its stop flag.
constexpr int kAcceptWaitMs = 200;

}  // namespace

CSessionAcceptor::CSessionAcceptor(Log log) : m_log(std::move(log)) {}

CSessionAcceptor::~CSessionAcceptor()
{
    // Accepting stops first, so no session starts while the others are joined.
    StopAccepting();
    JoinSessions();
}

void CSessionAcceptor::Start(qtcpc::Listener& listener, Accepted accepted)
{
    // Ends an earlier accept thread, so one runs at a time.
    StopAccepting();
    m_stop = false;
    m_acceptThread = std::thread([this, &listener, accepted = std::move(accepted)] { Run(listener, accepted); });
}

void CSessionAcceptor::StopAccepting()
{
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
}

void CSessionAcceptor::JoinSessions()
{
    m_sessions.JoinAll();
}

int CSessionAcceptor::Threads() const
{
    return static_cast<int>(m_sessions.Count());
}

void CSessionAcceptor::Run(qtcpc::Listener& listener, const Accepted& accepted)
{
    CAcceptGate gate(listener, m_log);
    while (!m_stop) {
        const int fd = gate.Accept(kAcceptWaitMs);
        if (fd < 0) {
            m_sessions.Reap();
            continue;
        }
        if (std::function<void()> body = accepted(fd))
            m_sessions.Start(std::move(body));
    }
}
