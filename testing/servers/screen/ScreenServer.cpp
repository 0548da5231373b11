#include "testing/servers/screen/ScreenServer.h"

#include <chrono>

#include "outside/screen/RemoteControlProtocol.h"
#include "outside/screen/ScreenFormat.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/SendQueue.h"

struct CScreenServer::Session {
    explicit Session(int fd) : conn(fd), queue(conn) {}
    qtcpc::FramedConnection conn;
    CSendQueue queue;  // after conn: ends its thread before conn closes
    std::thread thread;
    bool loggedIn = false;
    bool publishing = false;
    WORD user = 0;
    DWORD password = 0;
    DWORD viewKey = 0;       // set by a publish with a key: viewers must give it
    WORD viewing = 0;
    DWORD viewGiven = 0;     // the password this session gave to view
    bool done = false;
};

CScreenServer::CScreenServer(DWORD password) : m_password(password) {}

CScreenServer::~CScreenServer() { Stop(); }

bool CScreenServer::Start(WORD port)
{
    m_stopping = false;
    m_listener = std::make_unique<qtcpc::Listener>();
    if (!m_listener->Listen("127.0.0.1", port))
        return false;
    m_port = m_listener->Port();
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

bool CScreenServer::StartPair(CScreenServer& broadcast, CScreenServer& assistance, WORD port)
{
    for (int tries = 0; tries < 20; ++tries) {
        if (!broadcast.Start(port))
            return false;
        if (broadcast.Port() <= 65533 && assistance.Start(static_cast<WORD>(broadcast.Port() + 2)))
            return true;
        broadcast.Stop();
        if (port != 0)
            return false;
    }
    return false;
}

void CScreenServer::Stop()
{
    m_stopping = true;
    if (m_listener)
        m_listener->Close();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<SessionPtr> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sessions.swap(m_sessions);
    }
    for (auto& s : sessions) {
        s->conn.Shutdown();
        if (s->thread.joinable())
            s->thread.join();
    }
}

void CScreenServer::DropAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& s : m_sessions)
        s->conn.Shutdown();
}

int CScreenServer::LoggedIn()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (auto& s : m_sessions)
        n += s->loggedIn && !s->done ? 1 : 0;
    return n;
}

int CScreenServer::Viewers(WORD sender)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (auto& s : m_sessions)
        n += s->loggedIn && !s->done && s->viewing == sender ? 1 : 0;
    return n;
}

bool CScreenServer::WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        lock.unlock();
        if (predicate())
            return true;
        lock.lock();
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            lock.unlock();
            return predicate();
        }
    }
}

void CScreenServer::AcceptLoop()
{
    while (!m_stopping) {
        const int fd = m_listener->Accept(200);
        if (fd < 0)
            continue;
        auto session = std::make_shared<Session>(fd);
        std::vector<SessionPtr> ended;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_sessions.begin(); it != m_sessions.end();) {
                if ((*it)->done) {
                    ended.push_back(*it);
                    it = m_sessions.erase(it);
                } else {
                    ++it;
                }
            }
            m_sessions.push_back(session);
            session->thread = std::thread([this, session] { SessionLoop(session); });
        }
        for (auto& old : ended) {
            if (old->thread.joinable())
                old->thread.join();
        }
    }
}

void CScreenServer::SessionLoop(SessionPtr session)
{
    Bytes buffer(kMaxScreenRecord + 64);
    for (;;) {
        const int n = session->conn.Recv(buffer.data(), static_cast<int>(buffer.size()), 200);
        if (n == 0) {
            if (m_stopping)
                break;
            continue;
        }
        if (n < 0)
            break;
        RcMessage message;
        if (!ParseRcMessage(buffer.data(), static_cast<std::size_t>(n), message))
            break;  // a peer that speaks something else is let go
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Handle(session, message);
        }
        m_changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (session->publishing)
            ToViewers(session->user, RcSenderGone(session->user));
        session->done = true;
        session->loggedIn = false;
        session->publishing = false;
    }
    session->conn.Shutdown();
    m_changed.notify_all();
}

void CScreenServer::ToViewers(WORD sender, const Bytes& message)
{
    for (auto& s : m_sessions) {
        if (s->loggedIn && !s->done && s->viewing == sender && !s->queue.Push(message))
            s->conn.Shutdown();
    }
}

void CScreenServer::ToSenders(WORD sender, const Bytes& message)
{
    for (auto& s : m_sessions) {
        if (s->loggedIn && !s->done && s->publishing && s->user == sender && !s->queue.Push(message))
            s->conn.Shutdown();
    }
}

void CScreenServer::Handle(const SessionPtr& session, const RcMessage& message)
{
    if (!session->loggedIn) {
        if (message.type != kRcLogin) {
            session->conn.Shutdown();
            return;
        }
        const bool ok = message.user != 0 && (m_password == 0 || message.password == m_password);
        session->queue.Push(RcAnswer(kRcLoginAnswer, ok ? kRcOk : kRcRefused));
        if (!ok) {
            session->queue.EndAfterQueued();
            return;
        }
        session->loggedIn = true;
        session->user = message.user;
        session->password = message.password;
        return;
    }
    switch (message.type) {
    case kRcPublish:
        session->publishing = true;
        session->viewKey = message.password;
        // Viewers let in with another key (or the login password) no longer see or steer.
        if (session->viewKey != 0)
            for (auto& s : m_sessions)
                if (s->viewing == session->user && s->viewGiven != session->viewKey) {
                    s->viewing = 0;
                    s->queue.Push(RcSenderGone(session->user));
                }
        session->queue.Push(RcAnswer(kRcPublishAnswer, kRcOk));
        break;
    case kRcUnpublish:
        if (session->publishing)
            ToViewers(session->user, RcSenderGone(session->user));
        session->publishing = false;
        break;
    case kRcScreen:
        if (session->publishing)
            ToViewers(session->user, RcScreenFrom(session->user, message.recordId, message.record, message.recordLength));
        break;
    case kRcView: {
        // The viewed member's view key when it set one, else the password it logged in with.
        std::uint8_t result = kRcNotThere;
        for (auto& s : m_sessions) {
            if (s->loggedIn && !s->done && s->user == message.user && s != session) {
                const DWORD wanted = s->viewKey != 0 ? s->viewKey : s->password;
                result = wanted == message.password ? kRcOk : (result == kRcOk ? kRcOk : kRcRefused);
            }
        }
        session->viewing = result == kRcOk ? message.user : 0;
        session->viewGiven = result == kRcOk ? message.password : 0;
        session->queue.Push(RcAnswer(kRcViewAnswer, result));
        if (result == kRcOk)
            ToSenders(message.user, RcBare(kRcKeyRequest));
        break;
    }
    case kRcUnview:
        session->viewing = 0;
        break;
    case kRcInput:
        if (session->viewing != 0)
            ToSenders(session->viewing, RcInputFrom(session->user, message.message, message.wParam, message.lParam));
        break;
    default:
        break;  // server-to-client types are not taken from a client
    }
}
