#include "testing/servers/screen/ScreenServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "outside/screen/RemoteControlProtocol.h"
#include "outside/screen/ScreenFormat.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/SendQueue.h"
#include "testing/servers/common/WaitForChange.h"

namespace {

// How often a session looks at the clock and the stop flag while its peer is quiet.
constexpr int kPollMs = 200;

}  // namespace

struct CScreenServer::Session {
    explicit Session(int fd) : conn(fd), queue(conn) {}
    qtcpc::FramedConnection conn;
    CSendQueue queue;  // after conn: ends its thread before conn closes
    bool loggedIn = false;
    bool refused = false;  // the login was refused: nothing more is read
    bool publishing = false;
    WORD user = 0;
    DWORD password = 0;
    DWORD viewKey = 0;        // set by a publish with a key: viewers must give it
    std::set<WORD> steering;  // viewers this publisher lets steer
    WORD viewing = 0;
    DWORD viewGiven = 0;  // the password this session gave to view
    int wrongKeys = 0;
    bool done = false;
};

CScreenServer::CScreenServer(DWORD password, qv::IClock* clock)
    : m_password(password),
      m_clock(clock != nullptr ? *clock : qv::DefaultClock()),
      m_logins(m_clock),
      m_acceptor([](const char* line, bool) { std::fprintf(stderr, "qvscreenserver: %s\n", line); })
{}

CScreenServer::~CScreenServer()
{
    Stop();
}

bool CScreenServer::Start(WORD port)
{
    m_stopping = false;
    m_listener = std::make_unique<qtcpc::Listener>();
    if (!m_listener->Listen("127.0.0.1", port))
        return false;
    m_port = m_listener->Port();
    m_acceptor.Start(*m_listener, [this](int fd) { return Accepted(fd); });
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
    m_acceptor.StopAccepting();
    DropAll();
    m_acceptor.JoinSessions();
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
    return static_cast<int>(std::count_if(m_sessions.begin(), m_sessions.end(),
                                          [](const SessionPtr& s) { return s->loggedIn && !s->done; }));
}

int CScreenServer::Viewers(WORD sender)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_sessions.begin(), m_sessions.end(), [sender](const SessionPtr& s) {
        return s->loggedIn && !s->done && s->viewing == sender;
    }));
}

int CScreenServer::Connections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_sessions.size());
}

bool CScreenServer::MaySteer(WORD publisher, WORD viewer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SessionPtr session = FindLocked(publisher);
    return session && session->publishing && session->steering.count(viewer) != 0;
}

int CScreenServer::InputsReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputs;
}

bool CScreenServer::WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    return WaitForChange(m_mutex, m_changed, predicate, timeoutMs);
}

std::function<void()> CScreenServer::Accepted(int fd)
{
    auto session = std::make_shared<Session>(fd);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The one crowded out (not logged in) counts no more from here, not from when its
        // thread notices.
        if (const void* crowdedOut = m_logins.Add(session.get()))
            std::erase_if(m_sessions, [&](const SessionPtr& s) {
                if (s.get() != crowdedOut)
                    return false;
                s->conn.Shutdown();
                s->done = true;
                return true;
            });
        m_sessions.push_back(session);
    }
    return [this, session] { SessionLoop(session); };
}

void CScreenServer::SessionLoop(const SessionPtr& session)
{
    Bytes buffer(kMaxScreenRecord + 64);
    for (;;) {
        const int n = session->conn.Recv(buffer.data(), static_cast<int>(buffer.size()), kPollMs);
        if (n < 0 || m_stopping)
            break;
        if (n == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A refused peer has had its answer.
            if (session->refused && session->queue.Waiting() == 0)
                break;
            if (m_logins.Expired(session.get()))
                break;
            continue;
        }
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
        StopViewingLocked(*session);
        // A right to steer is the connection's: whoever logs in under the id next needs a
        // new one, and the publishers that gave it learn that it ended.
        if (session->loggedIn)
            for (auto& s : m_sessions)
                if (s != session && s->steering.erase(session->user) != 0)
                    Push(*s, RcRightEnded(session->user));
        session->done = true;
        session->loggedIn = false;
        session->publishing = false;
        m_logins.Remove(session.get());
        // Reaped here: its descriptor closes with the last reference, this thread's.
        std::erase(m_sessions, session);
    }
    session->conn.Shutdown();
    m_changed.notify_all();
}

CScreenServer::SessionPtr CScreenServer::FindLocked(WORD user)
{
    for (auto& s : m_sessions)
        if (s->loggedIn && !s->done && s->user == user)
            return s;
    return nullptr;
}

void CScreenServer::Push(Session& to, Bytes message)
{
    if (!to.queue.Push(std::move(message))) {
        std::fprintf(stderr, "qvscreenserver: user %u stopped reading, dropped\n", to.user);
        to.conn.Shutdown();
    }
}

void CScreenServer::ToViewers(WORD sender, const Bytes& message)
{
    for (auto& s : m_sessions)
        if (s->loggedIn && !s->done && s->viewing == sender)
            Push(*s, message);
}

// The viewed publisher learns that this viewer is gone, so it lets go what it held.
void CScreenServer::StopViewingLocked(Session& viewer)
{
    if (viewer.viewing == 0)
        return;
    if (SessionPtr publisher = FindLocked(viewer.viewing); publisher && publisher->publishing)
        Push(*publisher, RcViewerGone(viewer.user));
    viewer.viewing = 0;
    viewer.viewGiven = 0;
}

void CScreenServer::HandleLogin(const SessionPtr& session, const RcMessage& message)
{
    std::uint8_t result = kRcOk;
    if (message.type != kRcLogin || message.user == 0 || (m_password != 0 && message.password != m_password))
        result = kRcRefused;
    else if (FindLocked(message.user))
        result = kRcInUse;  // the first keeps the id: a second login cannot take its pictures or input
    Push(*session, RcAnswer(kRcLoginAnswer, result));
    if (result != kRcOk) {
        session->refused = true;
        session->queue.EndAfterQueued();
        return;
    }
    m_logins.Remove(session.get());
    session->loggedIn = true;
    session->user = message.user;
    session->password = message.password;
}

void CScreenServer::HandleView(const SessionPtr& session, const RcMessage& message)
{
    const std::uint32_t now = m_clock.TickMs();
    if (auto it = m_viewPausedUntil.find(session->user); it != m_viewPausedUntil.end()) {
        if (qv::TickDiff(it->second, now) > 0) {
            Push(*session, RcAnswer(kRcViewAnswer, kRcRefused));
            return;
        }
        m_viewPausedUntil.erase(it);
    }
    // The viewed member's view key when it set one, else the password it logged in with.
    std::uint8_t result = kRcNotThere;
    SessionPtr viewed = FindLocked(message.user);
    if (viewed && viewed != session)
        result = (viewed->viewKey != 0 ? viewed->viewKey : viewed->password) == message.password ? kRcOk : kRcRefused;
    if (session->viewing != message.user || result != kRcOk)
        StopViewingLocked(*session);
    if (result == kRcOk) {
        session->viewing = message.user;
        session->viewGiven = message.password;
    }
    Push(*session, RcAnswer(kRcViewAnswer, result));
    if (result == kRcOk && viewed->publishing)
        Push(*viewed, RcBare(kRcKeyRequest));
    if (result == kRcRefused && ++session->wrongKeys >= kWrongKeysAllowed) {
        std::fprintf(stderr, "qvscreenserver: user %u gave %d wrong keys, let go\n", session->user, session->wrongKeys);
        m_viewPausedUntil[session->user] = now + kGuessPauseMs;
        session->refused = true;
        session->queue.EndAfterQueued();
    }
}

void CScreenServer::Handle(const SessionPtr& session, const RcMessage& message)
{
    if (session->refused)
        return;
    if (!session->loggedIn) {
        if (message.type != kRcLogin) {
            session->conn.Shutdown();
            return;
        }
        HandleLogin(session, message);
        return;
    }
    switch (message.type) {
    case kRcPublish:
        session->publishing = true;
        session->viewKey = message.password;
        session->steering.clear();
        // Viewers let in with another key (or the login password) no longer see or steer.
        if (session->viewKey != 0)
            for (auto& s : m_sessions)
                if (s->viewing == session->user && s->viewGiven != session->viewKey) {
                    StopViewingLocked(*s);
                    Push(*s, RcSenderGone(session->user));
                }
        Push(*session, RcAnswer(kRcPublishAnswer, kRcOk));
        break;
    case kRcUnpublish:
        if (session->publishing)
            ToViewers(session->user, RcSenderGone(session->user));
        session->publishing = false;
        session->steering.clear();
        break;
    case kRcAllowInput:
        if (session->publishing) {
            if (message.allow)
                session->steering.insert(message.user);
            else
                session->steering.erase(message.user);
        }
        // Answered either way: the publisher counts the allows still on their way.
        Push(*session, RcAllowTaken(message.user, message.allow));
        break;
    case kRcScreen:
        if (session->publishing)
            ToViewers(session->user,
                      RcScreenFrom(session->user, message.recordId, message.record, message.recordLength));
        break;
    case kRcView: HandleView(session, message); break;
    case kRcUnview: StopViewingLocked(*session); break;
    case kRcInput: {
        ++m_inputs;
        // Only to the one publisher viewed, and only from a viewer it lets steer.
        SessionPtr publisher = session->viewing != 0 ? FindLocked(session->viewing) : nullptr;
        if (publisher && publisher->publishing && publisher->steering.count(session->user) != 0)
            Push(*publisher, RcInputFrom(session->user, message.message, message.wParam, message.lParam));
        break;
    }
    default: break;  // server-to-client types are not taken from a client
    }
}
