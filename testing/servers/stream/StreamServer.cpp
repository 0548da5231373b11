#include "testing/servers/stream/StreamServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>

#include "platform/qtcpc/FramedConnection.h"
#include "streaming/StreamFormats.h"
#include "testing/servers/common/SendQueue.h"
#include "testing/servers/common/WaitForChange.h"

namespace {

// Messages up to this size are read whole, so a longer one than members take is refused
// with its size in the log; the transport itself ends a link with a longer one still.
constexpr int kReadLimit = 64 * 1024;
// How often a session looks at the clock and the stop flag while its peer is quiet.
constexpr int kPollMs = 200;

// Whether the peer has closed its end: a connection it left behind that holds its user
// id while this side has not read the end yet.
bool PeerHungUp(const qtcpc::FramedConnection& conn)
{
    pollfd pfd{conn.Fd(), POLLRDHUP, 0};
    return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The IPv4 address the connection comes from (network order); 0 when unknown.
std::uint32_t PeerAddress(const qtcpc::FramedConnection& conn)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(conn.Fd(), reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return 0;
    return peer.sin_addr.s_addr;
}

}  // namespace

struct CStreamServer::Session {
    Session(int fd, std::size_t limit) : conn(fd), queue(conn, limit), peer(PeerAddress(conn)) {}
    qtcpc::FramedConnection conn;
    CSendQueue queue;  // after conn: ends its thread before conn closes
    const std::uint32_t peer;
    bool loggedIn = false;
    bool refused = false;  // the login was refused: nothing more is read
    WORD user = 0;
    WORD watching = 0;  // the source whose stream this member asked for
    bool watchingSet = false;
    bool told = false;  // the last notice this sharer got was "start"
    bool done = false;
};

CStreamServer::CStreamServer(DWORD password, std::size_t queueLimit, qv::IClock* clock, int maxPerPeer, int maxLogins)
    : m_password(password),
      m_queueLimit(queueLimit),
      m_maxPerPeer(maxPerPeer),
      m_maxLogins(maxLogins),
      m_clock(clock != nullptr ? *clock : qv::DefaultClock()),
      m_logins(m_clock),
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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ended here, not when their threads notice: a member that comes back at once
        // finds its id free.
        for (auto& s : m_sessions) {
            s->conn.Shutdown();
            EndSessionLocked(s);
        }
    }
    m_changed.notify_all();
}

bool CStreamServer::HasHeader(WORD source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_headers.count(source) != 0;
}

int CStreamServer::Handled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handled;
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
        // The one crowded out counts no more from here, not from when its thread notices.
        if (const void* crowdedOut = m_logins.Add(session.get()))
            std::erase_if(m_sessions, [&](const SessionPtr& s) {
                if (s.get() != crowdedOut)
                    return false;
                s->conn.Shutdown();
                EndSessionLocked(s);
                return true;
            });
        m_sessions.push_back(session);
    }
    m_changed.notify_all();
    return [this, session] { SessionLoop(session); };
}

void CStreamServer::SessionLoop(const SessionPtr& session)
{
    Bytes buffer(kReadLimit);
    for (;;) {
        const int n = session->conn.Recv(buffer.data(), static_cast<int>(buffer.size()), kPollMs);
        if (n < 0 || m_stopping)
            break;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (session->done)
                break;
            if (n > 0 && !session->refused) {
                ++m_handled;
                if (!Handle(session, buffer.data(), static_cast<std::size_t>(n)))
                    break;
            }
            // Checked with every message too: hellos and keep-alives do not make a login.
            if (m_logins.Expired(session.get()))
                break;
        }
        if (n > 0)
            m_changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EndSessionLocked(session);
        m_logins.Remove(session.get());
        // Its queue and connection go with the last reference, this thread's.
        std::erase(m_sessions, session);
    }
    session->conn.Shutdown();
    m_changed.notify_all();
}

void CStreamServer::EndSessionLocked(const SessionPtr& session)
{
    if (session->done)
        return;
    const bool wasLoggedIn = session->loggedIn;
    const bool wasWatching = wasLoggedIn && session->watchingSet;
    session->done = true;
    session->loggedIn = false;
    if (wasWatching)
        UpdateSharer(session->watching);
    // A sharer that left takes its header with it; it sends a new one when it comes back.
    if (wasLoggedIn)
        m_headers.erase(session->user);
}

bool CStreamServer::LoginsFullLocked(const Session& session, WORD user)
{
    int fromPeer = 0, all = 0;
    for (auto& s : m_sessions) {
        if (!s->loggedIn || s->done)
            continue;
        ++all;
        fromPeer += s->peer == session.peer ? 1 : 0;
    }
    const bool peerFull = fromPeer >= m_maxPerPeer;
    if (!peerFull && all < m_maxLogins)
        return false;
    std::fprintf(stderr, "qvstreamserver: a login as member %u refused, %d members are logged in %s (at most %d)\n",
                 user, peerFull ? fromPeer : all, peerFull ? "from its address" : "in all",
                 peerFull ? m_maxPerPeer : m_maxLogins);
    return true;
}

CStreamServer::SessionPtr CStreamServer::FindLocked(WORD user)
{
    for (auto& s : m_sessions)
        if (s->loggedIn && !s->done && s->user == user)
            return s;
    return nullptr;
}

void CStreamServer::Push(const SessionPtr& to, Bytes message)
{
    Push(to, std::make_shared<const Bytes>(std::move(message)));
}

void CStreamServer::Push(const SessionPtr& to, std::shared_ptr<const Bytes> message)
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
    SessionPtr sharer = FindLocked(source);
    if (sharer && sharer->told != watched) {
        sharer->told = watched;
        Push(sharer, qvstream::MakeStartStop(watched));
    }
}

void CStreamServer::HandleLogin(const SessionPtr& session, WORD user, DWORD password)
{
    WORD error = kLoginOk;
    if (user == 0) {
        error = kLoginBadUser;
    } else if (m_password != 0 && password != m_password) {
        error = kLoginBadPassword;
    } else if (SessionPtr holder = FindLocked(user)) {
        if (PeerHungUp(holder->conn)) {
            holder->conn.Shutdown();
            EndSessionLocked(holder);
        } else {
            // The first keeps the id: a second login cannot be told to send, nor replace
            // its header for the watchers.
            error = kLoginInUse;
            std::fprintf(stderr, "qvstreamserver: a second login as member %u refused, the id is in use\n", user);
        }
    }
    if (error == kLoginOk && LoginsFullLocked(*session, user))
        error = kLoginServerFull;
    Push(session, qvstream::MakeAnswer(qvstream::CMD_RESPONSE_LOGIN_SCREEN_SERVER, error));
    if (error != kLoginOk) {
        // The member's library stays connected after a refusal and reconnects at once
        // when the link ends: the link stays until its login wait runs out.
        session->refused = true;
        return;
    }
    m_logins.Remove(session.get());
    session->loggedIn = true;
    session->user = user;
    session->told = false;
    UpdateSharer(user);
}

void CStreamServer::HandleWatch(const SessionPtr& session, WORD source, DWORD password, bool start)
{
    const bool wasWatching = session->watchingSet;
    const WORD before = session->watching;
    if (!start) {
        session->watchingSet = false;
        Push(session, qvstream::MakeAnswer(qvstream::CMD_RESPONSE_START_RECV_SCREEN_DATA, kRequestOk));
    } else if (m_password != 0 && password != m_password) {
        Push(session, qvstream::MakeAnswer(qvstream::CMD_RESPONSE_START_RECV_SCREEN_DATA, kRequestBadPassword));
        return;
    } else {
        session->watchingSet = true;
        session->watching = source;
        Push(session, qvstream::MakeAnswer(qvstream::CMD_RESPONSE_START_RECV_SCREEN_DATA, kRequestOk));
        const auto header = m_headers.find(source);
        if (header != m_headers.end())
            Push(session, header->second);
        UpdateSharer(source);
    }
    if (wasWatching && (!session->watchingSet || before != session->watching))
        UpdateSharer(before);
}

bool CStreamServer::Handle(const SessionPtr& session, const std::uint8_t* data, std::size_t length)
{
    if (length > kMaxMessage) {
        if (session->loggedIn)
            std::fprintf(stderr, "qvstreamserver: member %u sent a message of %zu bytes, refused (members take %zu)\n",
                         session->user, length, kMaxMessage);
        else
            std::fprintf(stderr, "qvstreamserver: a message of %zu bytes before a login, refused\n", length);
        return false;
    }
    qvstream::ClientRequest request;
    if (!qvstream::ParseClientRequest(data, length, request)) {
        std::fprintf(stderr, "qvstreamserver: a message of %zu bytes that is not understood, the connection ends\n",
                     length);
        return false;
    }
    if (request.code == qvstream::CMD_ACTIVE)
        return true;  // hello and keep-alive
    if (!session->loggedIn) {
        if (request.code != qvstream::CMD_REQUEST_LOGIN_SCREEN_SERVER)
            return false;
        HandleLogin(session, request.userId, request.password);
        return true;
    }
    switch (request.code) {
    case qvstream::CMD_REQUEST_LOGIN_SCREEN_SERVER:
        // Logged in already: the connection keeps the id it has.
        Push(session, qvstream::MakeAnswer(qvstream::CMD_RESPONSE_LOGIN_SCREEN_SERVER,
                                           request.userId == session->user ? kLoginOk : kLoginInUse));
        break;
    case qvstream::CMD_REQUEST_START_RECV_SCREEN_DATA:
        HandleWatch(session, request.userId, request.password, request.start);
        break;
    case qvstream::CMD_STREAM_DATA: {
        // The stream of the id this connection logged in with, and of no other. One copy
        // for all its watchers.
        auto message = std::make_shared<const Bytes>(data, data + length);
        for (auto& s : m_sessions)
            if (s != session && s->loggedIn && !s->done && s->watchingSet && s->watching == session->user)
                Push(s, message);
        if (request.kind == qvstream::STREAM_KIND_HEADER)
            m_headers[session->user] = message;
        break;
    }
    default: break;
    }
    return true;
}
