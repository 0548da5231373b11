#include "testing/servers/stream/StreamServer.h"

#include <chrono>
#include <cstdio>

#include "platform/qtcpc/FramedConnection.h"
#include "streaming/StreamFormats.h"
#include "testing/servers/common/SendQueue.h"
#include "testing/servers/common/WaitForChange.h"

namespace {

// The largest message a member sends: a stream header or a piece with its prefix.
constexpr int kRecvBuffer = 64 * 1024;

}  // namespace

struct CStreamServer::Session {
    Session(int fd, std::size_t limit) : conn(fd), queue(conn, limit) {}
    qtcpc::FramedConnection conn;
    CSendQueue queue;  // after conn: ends its thread before conn closes
    bool loggedIn = false;
    WORD user = 0;
    WORD watching = 0;  // the source whose stream this member asked for
    bool watchingSet = false;
    bool told = false;  // the last notice this sharer got was "start"
    bool done = false;
};

CStreamServer::CStreamServer(DWORD password, std::size_t queueLimit)
    : m_password(password),
      m_queueLimit(queueLimit),
      m_acceptor([](const char* line, bool) { std::fprintf(stderr, "qvstreamserver: %s\n", line); })
{}

CStreamServer::~CStreamServer()
{
    Stop();
}

bool CStreamServer::Start(WORD port)
{
    m_stopping = false;
    m_listener = std::make_unique<qtcpc::Listener>();
    if (!m_listener->Listen("127.0.0.1", port))
        return false;
    m_port = m_listener->Port();
    m_acceptor.Start(*m_listener, [this](int fd) { return Accepted(fd); });
    return true;
}

void CStreamServer::Stop()
{
    m_stopping = true;
    if (m_listener)
        m_listener->Close();
    m_acceptor.StopAccepting();
    DropAll();
    m_acceptor.JoinSessions();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.clear();
    m_headers.clear();
}

void CStreamServer::DropAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& s : m_sessions)
        s->conn.Shutdown();
}

bool CStreamServer::HasHeader(WORD source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_headers.count(source) != 0;
}

int CStreamServer::LoggedIn()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (auto& s : m_sessions)
        n += s->loggedIn && !s->done ? 1 : 0;
    return n;
}

int CStreamServer::WatchersLocked(WORD source)
{
    int n = 0;
    for (auto& s : m_sessions)
        n += s->loggedIn && !s->done && s->watchingSet && s->watching == source ? 1 : 0;
    return n;
}

int CStreamServer::Watchers(WORD source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return WatchersLocked(source);
}

int CStreamServer::Connections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_sessions.size());
}

bool CStreamServer::WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    return WaitForChange(m_mutex, m_changed, predicate, timeoutMs);
}

std::function<void()> CStreamServer::Accepted(int fd)
{
    auto session = std::make_shared<Session>(fd, m_queueLimit);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Connections that ended leave the list here; their threads go with the acceptor's reaping.
        std::erase_if(m_sessions, [](const SessionPtr& s) { return s->done; });
        m_sessions.push_back(session);
    }
    m_changed.notify_all();
    return [this, session] { SessionLoop(session); };
}

void CStreamServer::SessionLoop(SessionPtr session)
{
    Bytes buffer(kRecvBuffer);
    for (;;) {
        const int n = session->conn.Recv(buffer.data(), static_cast<int>(buffer.size()), 200);
        if (n == 0) {
            if (m_stopping)
                break;
            continue;
        }
        if (n < 0)
            break;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Handle(session, buffer.data(), static_cast<std::size_t>(n));
        }
        m_changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EndSession(session);
    }
    session->conn.Shutdown();
    m_changed.notify_all();
}

void CStreamServer::EndSession(const SessionPtr& session)
{
    const bool wasWatching = session->loggedIn && session->watchingSet;
    const WORD source = session->watching;
    const bool wasLoggedIn = session->loggedIn;
    session->done = true;
    session->loggedIn = false;
    if (wasWatching)
        UpdateSharer(source);
    // A sharer that left takes its header with it; it sends a new one when it comes back.
    if (wasLoggedIn) {
        bool another = false;
        for (auto& s : m_sessions)
            another = another || (s->loggedIn && !s->done && s->user == session->user);
        if (!another)
            m_headers.erase(session->user);
    }
}

void CStreamServer::Push(const SessionPtr& to, Bytes message)
{
    if (!to->queue.Push(std::move(message))) {
        ++m_slowDropped;
        std::fprintf(stderr, "qvstreamserver: member %u does not keep up with its stream and is dropped\n", to->user);
        to->conn.Shutdown();
    }
}

void CStreamServer::UpdateSharer(WORD source)
{
    const bool watched = WatchersLocked(source) > 0;
    for (auto& s : m_sessions) {
        if (s->loggedIn && !s->done && s->user == source && s->told != watched) {
            s->told = watched;
            Push(s, qvstream::MakeStartStop(watched));
        }
    }
}

void CStreamServer::Handle(const SessionPtr& session, const std::uint8_t* data, std::size_t length)
{
    qvstream::ClientRequest request;
    if (!qvstream::ParseClientRequest(data, length, request)) {
        std::fprintf(stderr, "qvstreamserver: a message of %zu bytes that is not understood, the connection ends\n",
                     length);
        session->conn.Shutdown();
        return;
    }
    if (request.code == qvstream::CMD_ACTIVE)
        return;  // hello and keep-alive
    if (!session->loggedIn) {
        if (request.code != qvstream::CMD_REQUEST_LOGIN_SCREEN_SERVER) {
            session->conn.Shutdown();
            return;
        }
        const WORD error = request.userId == 0                                 ? kLoginBadUser
                           : m_password != 0 && request.password != m_password ? kLoginBadPassword
                                                                               : kLoginOk;
        Push(session, qvstream::MakeAnswer(qvstream::CMD_RESPONSE_LOGIN_SCREEN_SERVER, error));
        if (error != kLoginOk)
            return;
        session->loggedIn = true;
        session->user = request.userId;
        session->told = false;
        UpdateSharer(session->user);
        if (session->watchingSet)
            UpdateSharer(session->watching);
        return;
    }
    switch (request.code) {
    case qvstream::CMD_REQUEST_LOGIN_SCREEN_SERVER:
        Push(session, qvstream::MakeAnswer(qvstream::CMD_RESPONSE_LOGIN_SCREEN_SERVER, kLoginOk));
        break;
    case qvstream::CMD_REQUEST_START_RECV_SCREEN_DATA: {
        const bool wasWatching = session->watchingSet;
        const WORD before = session->watching;
        if (!request.start) {
            session->watchingSet = false;
            Push(session, qvstream::MakeAnswer(qvstream::CMD_RESPONSE_START_RECV_SCREEN_DATA, kRequestOk));
        } else if (m_password != 0 && request.password != m_password) {
            Push(session, qvstream::MakeAnswer(qvstream::CMD_RESPONSE_START_RECV_SCREEN_DATA, kRequestBadPassword));
            break;
        } else {
            session->watchingSet = true;
            session->watching = request.userId;
            Push(session, qvstream::MakeAnswer(qvstream::CMD_RESPONSE_START_RECV_SCREEN_DATA, kRequestOk));
            const auto header = m_headers.find(request.userId);
            if (header != m_headers.end())
                Push(session, header->second);
            UpdateSharer(request.userId);
        }
        if (wasWatching && (!session->watchingSet || before != session->watching))
            UpdateSharer(before);
        break;
    }
    case qvstream::CMD_STREAM_DATA: {
        Bytes message(data, data + length);
        if (request.kind == qvstream::STREAM_KIND_HEADER)
            m_headers[session->user] = message;
        for (auto& s : m_sessions)
            if (s != session && s->loggedIn && !s->done && s->watchingSet && s->watching == session->user)
                Push(s, message);
        break;
    }
    default: break;
    }
}
