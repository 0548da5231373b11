#include "testing/servers/common/SessionAcceptor.h"

#include <cerrno>
#include <chrono>

namespace {

// How long the loop rests when the process is out of descriptors.
constexpr auto kDescriptorPause = std::chrono::milliseconds(100);
// How long one accept waits before the loop looks at its stop flag.
constexpr int kAcceptWaitMs = 200;

}  // namespace

CSessionAcceptor::CSessionAcceptor(Log log) : m_log(std::move(log)) {}

CSessionAcceptor::~CSessionAcceptor()
{
    StopAccepting();
    JoinSessions();
}

void CSessionAcceptor::Start(qtcpc::Listener& listener, Accepted accepted)
{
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
    std::vector<Session> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sessions.swap(m_sessions);
    }
    for (auto& session : sessions)
        session.thread.join();
}

int CSessionAcceptor::Threads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_sessions.size());
}

void CSessionAcceptor::Run(qtcpc::Listener& listener, const Accepted& accepted)
{
    bool outOfDescriptors = false;
    while (!m_stop) {
        errno = 0;
        const int fd = listener.Accept(kAcceptWaitMs);
        if (fd < 0) {
            // The connection waits in the backlog; retrying at once would only spin.
            if (errno == EMFILE || errno == ENFILE) {
                if (!outOfDescriptors && m_log)
                    m_log("out of descriptors, new connections wait", false);
                outOfDescriptors = true;
                std::this_thread::sleep_for(kDescriptorPause);
            }
            continue;
        }
        if (outOfDescriptors && m_log)
            m_log("accepting connections again", true);
        outOfDescriptors = false;
        if (std::function<void()> body = accepted(fd))
            StartSession(std::move(body));
    }
}

void CSessionAcceptor::StartSession(std::function<void()> body)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_sessions, [&](Session& session) {
            if (!*session.done)
                return false;
            ended.push_back(std::move(session.thread));
            return true;
        });
        m_sessions.push_back({std::thread([body = std::move(body), done] {
                                  body();
                                  *done = true;
                              }),
                              done});
    }
    // Ended sessions are past their last lines: their threads return at once.
    for (auto& thread : ended)
        thread.join();
}
