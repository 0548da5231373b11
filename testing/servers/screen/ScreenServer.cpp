#include "testing/servers/screen/ScreenServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <sys/random.h>

#include "outside/screen/RemoteControlProtocol.h"
#include "outside/screen/ScreenFormat.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/WaitForChange.h"

namespace {

// How often a session looks at the clock and the stop flag while its peer is quiet.
constexpr int kPollMs = 200;
// In place of a session's serial (they start at 1): a right given on a publish with a view
// key to a member not logged in yet, for his session that views with the key.
constexpr std::uint64_t kAwaitsView = 0;

// A session's secret: 64 bits from the system's random source, never 0 (no secret).
std::uint64_t NewSecret()
{
    std::uint64_t secret = 0;
    while (secret == 0)
        if (getrandom(&secret, sizeof secret, 0) != static_cast<ssize_t>(sizeof secret))
            secret = 0;
    return secret;
}

}  // namespace

// What a logged-in session holds beyond its link: it moves to the connection that resumes it.
struct CScreenServer::Member {
    WORD user = 0;
    DWORD password = 0;
    std::uint64_t secret = 0;  // only the session's own client knows it
    std::uint64_t serial = 0;  // which session of the id a right belongs to
    DWORD viewKey = 0;         // set by a publish with a key: viewers must give it
    // Viewers this publisher lets steer, with the serial of the session each right went to.
    std::map<WORD, std::uint64_t> steering;
    int wrongKeys = 0;
};

struct CScreenServer::Session {
    // A peer that reads nothing holds the limit's worth of memory, whatever the messages' size.
    explicit Session(int fd) : conn(fd), queue(conn, CSendQueue::kDefaultLimit, CSendQueue::kMessageCost) {}
    qtcpc::FramedConnection conn;
    CSendQueue queue;  // after conn: ends its thread before conn closes
    bool loggedIn = false;
    bool refused = false;    // the login was refused: nothing more is read
    bool loggedOut = false;  // ends without waiting for a return
    bool publishing = false;
    Member member;
    WORD viewing = 0;
    std::uint64_t viewingSerial = 0;  // the session of that id it was admitted to
    DWORD viewGiven = 0;              // the password this session gave to view
    // Viewers whose input was relayed here since their last gone notice: the next one is
    // queued even while an earlier one waits, so it lets go what that input pressed.
    std::set<WORD> inputSinceGone;
    int viewTokens = kViewBurst;
    std::uint32_t viewRefilled = 0;  // tick of the last token added
    bool done = false;               // let go (crowded out, or taken over by a resume): only reaped
};

struct CScreenServer::Parked {
    Member member;
    std::uint32_t until = 0;     // tick
    std::set<WORD> endedRights;  // rights it gave that ended meanwhile: told on its return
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

void CScreenServer::CutLink(WORD user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (SessionPtr session = FindLocked(user))
        session->conn.Shutdown();
}

void CScreenServer::TakeId(WORD user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_takenIds.insert(user);
    // As another session's login would: a session waiting for its client ends now.
    const auto parked =
        std::find_if(m_parked.begin(), m_parked.end(), [&](const Parked& p) { return p.member.user == user; });
    if (parked != m_parked.end())
        EndParkedLocked(parked);
    if (SessionPtr session = FindLocked(user))
        session->conn.Shutdown();
}

void CScreenServer::ReleaseId(WORD user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_takenIds.erase(user);
}

int CScreenServer::LoggedIn()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_sessions.begin(), m_sessions.end(),
                                          [](const SessionPtr& s) { return s->loggedIn && !s->done; }));
}

int CScreenServer::Waiting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EndOverdueLocked();
    return static_cast<int>(m_parked.size());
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
    if (!session || !session->publishing)
        return false;
    const auto it = session->member.steering.find(viewer);
    return it != session->member.steering.end() && it->second != kAwaitsView;
}

CSendQueue::HighWater CScreenServer::QueueHighWater()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CSendQueue::HighWater peak = m_queuePeak;
    for (const SessionPtr& s : m_sessions) {
        const CSendQueue::HighWater its = s->queue.Peak();
        peak.messages = std::max(peak.messages, its.messages);
        peak.bytes = std::max(peak.bytes, its.bytes);
    }
    return peak;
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
        session->viewRefilled = m_clock.TickMs();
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
            EndOverdueLocked();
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
        if (session->loggedOut)
            break;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!session->done) {
            LeaveLocked(*session);
            if (session->loggedIn && !session->loggedOut && !session->refused && !m_stopping &&
                m_takenIds.count(session->member.user) == 0) {
                // The link dropped: the session waits for its client to take it back.
                m_parked.push_back({session->member, m_clock.TickMs() + kResumeWaitMs, {}});
            } else if (session->loggedIn) {
                EndRightsLocked(session->member);
                EndAudienceLocked(session->member);
            }
        }
        session->done = true;
        session->loggedIn = false;
        m_logins.Remove(session.get());
        const CSendQueue::HighWater its = session->queue.Peak();
        m_queuePeak.messages = std::max(m_queuePeak.messages, its.messages);
        m_queuePeak.bytes = std::max(m_queuePeak.bytes, its.bytes);
        // Reaped here: its descriptor closes with the last reference, this thread's.
        std::erase(m_sessions, session);
    }
    session->conn.Shutdown();
    m_changed.notify_all();
}

void CScreenServer::LeaveLocked(Session& session)
{
    if (session.publishing)
        ToViewers(session.member, RcSenderGone(session.member.user));
    session.publishing = false;
    StopViewingLocked(session);
}

void CScreenServer::EndRightsLocked(const Member& member)
{
    const auto given = [&](Member& publisher) {
        const auto it = publisher.steering.find(member.user);
        if (it == publisher.steering.end() || it->second != member.serial)
            return false;
        publisher.steering.erase(it);
        return true;
    };
    for (auto& s : m_sessions)
        if (s->loggedIn && !s->done && given(s->member))
            Push(*s, RcRightEnded(member.user));
    for (Parked& p : m_parked)
        if (given(p.member))
            p.endedRights.insert(member.user);
}

void CScreenServer::EndOverdueLocked()
{
    const std::uint32_t now = m_clock.TickMs();
    for (std::size_t i = 0; i < m_parked.size();) {
        if (qv::TickDiff(m_parked[i].until, now) > 0) {
            ++i;
            continue;
        }
        const Member member = std::move(m_parked[i].member);
        m_parked.erase(m_parked.begin() + static_cast<std::ptrdiff_t>(i));
        EndRightsLocked(member);
        EndAudienceLocked(member);
    }
}

void CScreenServer::EndParkedLocked(std::vector<Parked>::iterator parked)
{
    const Member gone = std::move(parked->member);
    m_parked.erase(parked);
    EndRightsLocked(gone);
    EndAudienceLocked(gone);
}

CScreenServer::SessionPtr CScreenServer::FindLocked(WORD user)
{
    for (auto& s : m_sessions)
        if (s->loggedIn && !s->done && s->member.user == user)
            return s;
    return nullptr;
}

void CScreenServer::Push(Session& to, Bytes message, bool once)
{
    if (!(once ? to.queue.PushOnce(std::move(message)) : to.queue.Push(std::move(message)))) {
        std::fprintf(stderr, "qvscreenserver: user %u stopped reading, dropped\n", to.member.user);
        to.conn.Shutdown();
    }
}

bool CScreenServer::ViewsLocked(const Session& viewer, const Member& publisher)
{
    return viewer.loggedIn && !viewer.done && viewer.viewing == publisher.user &&
           viewer.viewingSerial == publisher.serial;
}

void CScreenServer::ToViewers(const Member& sender, const Bytes& message)
{
    for (auto& s : m_sessions)
        if (ViewsLocked(*s, sender))
            Push(*s, message);
}

// The viewed publisher learns that this viewer is gone, so it lets go what it held.
void CScreenServer::StopViewingLocked(Session& viewer)
{
    if (viewer.viewing == 0)
        return;
    if (SessionPtr publisher = FindLocked(viewer.viewing);
        publisher && publisher->publishing && publisher->member.serial == viewer.viewingSerial) {
        const WORD user = viewer.member.user;
        // One waiting notice stands for many, unless input came after it.
        Push(*publisher, RcViewerGone(user), publisher->inputSinceGone.erase(user) == 0);
    }
    viewer.viewing = 0;
    viewer.viewingSerial = 0;
    viewer.viewGiven = 0;
}

void CScreenServer::EndAudienceLocked(const Member& gone)
{
    for (auto& s : m_sessions) {
        if (!ViewsLocked(*s, gone))
            continue;
        Push(*s, RcViewEnded(gone.user));
        s->viewing = 0;
        s->viewingSerial = 0;
        s->viewGiven = 0;
    }
}

bool CScreenServer::TakeViewLocked(Session& session)
{
    const std::uint32_t now = m_clock.TickMs();
    const auto earned = static_cast<int>(qv::TickDiff(now, session.viewRefilled) / kViewRefillMs);
    if (earned > 0) {
        session.viewTokens = std::min(kViewBurst, session.viewTokens + earned);
        session.viewRefilled += static_cast<std::uint32_t>(earned) * kViewRefillMs;
    }
    if (session.viewTokens > 0) {
        --session.viewTokens;
        return true;
    }
    std::fprintf(stderr, "qvscreenserver: user %u viewed too often, let go\n", session.member.user);
    session.refused = true;
    session.conn.Shutdown();
    return false;
}

void CScreenServer::HandleLogin(const SessionPtr& session, const RcMessage& message)
{
    EndOverdueLocked();
    std::uint8_t result = kRcOk;
    const bool resume = message.type == kRcResume && message.secret != 0;
    if ((message.type != kRcLogin && message.type != kRcResume) || message.user == 0 ||
        (m_password != 0 && message.password != m_password))
        result = kRcRefused;
    std::optional<Member> back;
    std::set<WORD> endedRights;
    if (result == kRcOk) {
        const auto parked = std::find_if(m_parked.begin(), m_parked.end(),
                                         [&](const Parked& p) { return p.member.user == message.user; });
        SessionPtr live = FindLocked(message.user);
        if (m_takenIds.count(message.user) != 0) {
            // Held by another session: not even its own client's resume takes it back, however
            // soon it comes after the link dropped.
            result = kRcInUse;
        } else if (resume && parked != m_parked.end() && parked->member.secret == message.secret) {
            back = std::move(parked->member);
            endedRights = std::move(parked->endedRights);
            m_parked.erase(parked);
        } else if (resume && live && live->member.secret == message.secret) {
            // Its old link has not been seen to end yet: that link goes, the session stays.
            LeaveLocked(*live);
            back = live->member;
            live->done = true;
            live->conn.Shutdown();
        } else if (live) {
            result = kRcInUse;  // the first keeps the id: a second login cannot take its pictures or input
        } else if (parked != m_parked.end()) {
            // Not its client: the waiting session ends, and the rights it held with it.
            EndParkedLocked(parked);
        }
    }
    Push(*session, RcAnswer(kRcLoginAnswer, result));
    if (result != kRcOk) {
        session->refused = true;
        session->queue.EndAfterQueued();
        return;
    }
    m_logins.Remove(session.get());
    session->loggedIn = true;
    if (back) {
        session->member = std::move(*back);
        // The secret that took it back has travelled: a recording of it must not work again.
        session->member.secret = NewSecret();
    } else {
        session->member = Member{};
        session->member.user = message.user;
        session->member.password = message.password;
        session->member.secret = NewSecret();
        session->member.serial = ++m_lastSerial;
    }
    Push(*session, RcSession(session->member.secret, back.has_value()));
    for (WORD viewer : endedRights)
        Push(*session, RcRightEnded(viewer));
}

void CScreenServer::HandleView(const SessionPtr& session, const RcMessage& message)
{
    const std::uint32_t now = m_clock.TickMs();
    if (auto it = m_viewPausedUntil.find(session->member.user); it != m_viewPausedUntil.end()) {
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
        result = (viewed->member.viewKey != 0 ? viewed->member.viewKey : viewed->member.password) == message.password
                     ? kRcOk
                     : kRcRefused;
    if (result != kRcOk || session->viewing != message.user || session->viewingSerial != viewed->member.serial)
        StopViewingLocked(*session);
    if (result == kRcOk) {
        session->viewing = message.user;
        session->viewingSerial = viewed->member.serial;
        session->viewGiven = message.password;
        if (const auto it = viewed->member.steering.find(session->member.user);
            it != viewed->member.steering.end() && it->second == kAwaitsView && viewed->member.viewKey != 0)
            it->second = session->member.serial;
    }
    Push(*session, RcAnswer(kRcViewAnswer, result));
    // One waiting request asks for the key picture every viewer admitted so far needs.
    if (result == kRcOk && viewed->publishing)
        Push(*viewed, RcBare(kRcKeyRequest), true);
    if (result == kRcRefused && ++session->member.wrongKeys >= kWrongKeysAllowed) {
        std::fprintf(stderr, "qvscreenserver: user %u gave %d wrong keys, let go\n", session->member.user,
                     session->member.wrongKeys);
        m_viewPausedUntil[session->member.user] = now + kGuessPauseMs;
        session->refused = true;
        session->queue.EndAfterQueued();
    }
}

void CScreenServer::HandleAllow(Session& session, const RcMessage& message)
{
    bool ended = false;
    if (session.publishing) {
        std::map<WORD, std::uint64_t>& steering = session.member.steering;
        if (!message.allow) {
            steering.erase(message.user);
        } else if (SessionPtr viewer = FindLocked(message.user)) {
            steering[message.user] = viewer->member.serial;
        } else if (const auto parked = std::find_if(m_parked.begin(), m_parked.end(),
                                                    [&](const Parked& p) { return p.member.user == message.user; });
                   parked != m_parked.end()) {
            steering[message.user] = parked->member.serial;  // his, should he come back
        } else if (session.member.viewKey != 0) {
            // Only the member given the key can view: the right waits for his session's view.
            steering[message.user] = kAwaitsView;
        } else {
            // Nobody to give it to: a later login under the id must not find it waiting.
            steering.erase(message.user);
            ended = true;
        }
    }
    // Answered either way: the publisher counts the allows still on their way.
    Push(session, RcAllowTaken(message.user, message.allow));
    if (ended)
        Push(session, RcRightEnded(message.user));
}

void CScreenServer::Handle(const SessionPtr& session, const RcMessage& message)
{
    if (session->refused)
        return;
    if (!session->loggedIn) {
        if (message.type != kRcLogin && message.type != kRcResume) {
            session->conn.Shutdown();
            return;
        }
        HandleLogin(session, message);
        return;
    }
    Member& member = session->member;
    switch (message.type) {
    case kRcLogout: session->loggedOut = true; break;
    case kRcPublish: {
        session->publishing = true;
        member.viewKey = message.password;
        // Viewers let in with another key (or with one, when this publish asks the login
        // password) no longer see or steer.
        const DWORD asked = member.viewKey != 0 ? member.viewKey : member.password;
        for (auto& s : m_sessions)
            if (ViewsLocked(*s, member) && s->viewGiven != asked) {
                StopViewingLocked(*s);
                Push(*s, RcViewEnded(member.user));
            }
        Push(*session, RcAnswer(kRcPublishAnswer, kRcOk));
        break;
    }
    case kRcUnpublish:
        if (session->publishing)
            ToViewers(member, RcSenderGone(member.user));
        session->publishing = false;
        member.steering.clear();
        break;
    case kRcAllowInput: HandleAllow(*session, message); break;
    case kRcScreen:
        if (session->publishing)
            ToViewers(member, RcScreenFrom(member.user, message.recordId, message.record, message.recordLength));
        break;
    case kRcView:
        if (TakeViewLocked(*session))
            HandleView(session, message);
        break;
    case kRcUnview: StopViewingLocked(*session); break;
    case kRcInput: {
        ++m_inputs;
        // Only to the one publisher viewed, and only from the session it let steer.
        SessionPtr publisher = session->viewing != 0 ? FindLocked(session->viewing) : nullptr;
        if (publisher && publisher->publishing && ViewsLocked(*session, publisher->member)) {
            const auto it = publisher->member.steering.find(member.user);
            if (it != publisher->member.steering.end() && it->second == member.serial) {
                publisher->inputSinceGone.insert(member.user);
                Push(*publisher, RcInputFrom(member.user, message.message, message.wParam, message.lParam));
            }
        }
        break;
    }
    default: break;  // server-to-client types are not taken from a client
    }
}
