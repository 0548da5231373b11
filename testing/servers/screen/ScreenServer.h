#pragma once
// The reference screen server on loopback: the server side of the screen-sharing
// protocol (outside/screen/RemoteControlProtocol.h). Members log in with their user id
// and screen password, one connection per user id; a sender's pictures are relayed to
// the members viewing it, a viewer that subscribes with the sender's password (or view
// key) gets a key picture first, and input events go back to the sender only from the
// viewers it allowed. A right to steer belongs to the session logged in under the
// viewer's id when it was given: a session whose link drops is kept for kResumeWaitMs,
// and only its own client (which knows the session's secret) takes it back with its
// rights; a new login under the id, a logout or the end of the wait ends them. An allow
// for an id nobody is logged in under is refused, unless the publish has a view key: then
// it waits for the session under the id that views with the key. A viewer is admitted to
// one session of the viewed id: when that session ends (a new login took its id, it was
// not back in time, it logged out) its viewers are told their view ended and view nobody,
// and a publish drops the viewers admitted with another key or password than it asks. Each
// connection has a session thread and a bounded send queue; the notices a viewer's views
// cost its publisher are coalesced while they wait, and a connection that views more
// often than kViewBurst at once and one every kViewRefillMs is let go. Connections that do
// not log in soon are let go, ended ones are reaped. Runs in-process for tests and as
// qvscreenserver.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/Clock.h"
#include "platform/WinTypes.h"
#include "platform/qtcpc/Listener.h"
#include "testing/servers/common/LoginWaits.h"
#include "testing/servers/common/SendQueue.h"
#include "testing/servers/common/SessionAcceptor.h"

struct RcMessage;

class CScreenServer {
public:
    using Bytes = std::vector<std::uint8_t>;
    // A connection that has not logged in after this long is let go.
    static constexpr std::uint32_t kLoginWaitMs = CLoginWaits::kDefaultWaitMs;
    // Connections not yet logged in; a new one beyond this lets the oldest go.
    static constexpr int kMaxWaitingLogins = CLoginWaits::kDefaultMaxWaiting;
    // Wrong view passwords or keys a connection may give; then it is let go and its user
    // id may not view for kGuessPauseMs.
    static constexpr int kWrongKeysAllowed = 3;
    static constexpr std::uint32_t kGuessPauseMs = 60000;
    // How long a session whose link dropped waits for its client to take it back.
    static constexpr std::uint32_t kResumeWaitMs = 30000;
    // Views a connection may make at once, and how often it may make another after that.
    static constexpr int kViewBurst = 30;
    static constexpr std::uint32_t kViewRefillMs = 500;

    // password 0: any screen password logs in; otherwise only that one. clock null: the
    // default clock (login waits and guessing pauses).
    explicit CScreenServer(DWORD password = 0, qv::IClock* clock = nullptr);
    ~CScreenServer();
    CScreenServer(const CScreenServer&) = delete;
    CScreenServer& operator=(const CScreenServer&) = delete;

    // port 0 takes any free one.
    bool Start(WORD port = 0);
    void Stop();
    WORD Port() const { return m_port; }
    // Starts broadcast at port and assistance two ports above it; with port 0 looks for a
    // free pair.
    static bool StartPair(CScreenServer& broadcast, CScreenServer& assistance, WORD port);

    // Test hooks: ends every connection (the clients see a lost link), counts.
    void DropAll();
    // Ends only that member's connection (his client sees a lost link).
    void CutLink(WORD user);
    // Ends that member's connection and hands his id to a session of another member, as a
    // login under it without the secret would: his client, back, finds the id held until
    // ReleaseId.
    void TakeId(WORD user);
    void ReleaseId(WORD user);
    // Sessions with a link, and sessions waiting for their client to come back.
    int LoggedIn();
    int Waiting();
    int Viewers(WORD sender);
    int Connections();
    // Whether the publisher lets that viewer steer.
    bool MaySteer(WORD publisher, WORD viewer);
    // Input events taken from viewers so far, relayed or not.
    int InputsReceived();
    int SessionThreads() const { return m_acceptor.Threads(); }
    // The most any one connection's send queue held at once so far (ended ones included).
    CSendQueue::HighWater QueueHighWater();
    bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 15000);

private:
    struct Member;
    struct Session;
    struct Parked;
    using SessionPtr = std::shared_ptr<Session>;

    // Takes a new connection: what runs on its session thread.
    std::function<void()> Accepted(int fd);
    void SessionLoop(const SessionPtr& session);
    void Handle(const SessionPtr& session, const RcMessage& message);
    void HandleLogin(const SessionPtr& session, const RcMessage& message);
    void HandleView(const SessionPtr& session, const RcMessage& message);
    void HandleAllow(Session& session, const RcMessage& message);
    // The one logged-in session of the user id, or null.
    SessionPtr FindLocked(WORD user);
    // A session waiting for its client ends for good, with its rights and its audience.
    void EndParkedLocked(std::vector<Parked>::iterator parked);
    // What a session stops doing when its link goes (whether or not it is kept).
    void LeaveLocked(Session& session);
    // The member's rights to steer end: the publishers that gave them are told.
    void EndRightsLocked(const Member& member);
    // Waiting sessions whose client did not come back in time end.
    void EndOverdueLocked();
    void StopViewingLocked(Session& viewer);
    // The viewers admitted to that session are told their view ended: they view nobody.
    void EndAudienceLocked(const Member& gone);
    // Whether the viewer was admitted to that member's session.
    static bool ViewsLocked(const Session& viewer, const Member& publisher);
    // A view the connection may make (its budget), else it is let go.
    bool TakeViewLocked(Session& session);
    void ToViewers(const Member& sender, const Bytes& message);
    // once: nothing is queued while an equal notice still waits (CSendQueue::PushOnce).
    void Push(Session& to, Bytes message, bool once = false);

    const DWORD m_password;
    qv::IClock& m_clock;
    std::unique_ptr<qtcpc::Listener> m_listener;
    std::atomic<bool> m_stopping{false};
    WORD m_port = 0;

    std::mutex m_mutex;  // guards the sessions, the waiting ones, the login waits and the pauses
    std::condition_variable m_changed;
    std::vector<SessionPtr> m_sessions;
    std::vector<Parked> m_parked;    // sessions whose link dropped, waiting for their client
    std::uint64_t m_lastSerial = 0;  // sessions numbered in order of login
    CLoginWaits m_logins;
    std::map<WORD, std::uint32_t> m_viewPausedUntil;  // user id -> tick
    std::set<WORD> m_takenIds;                        // TakeId
    int m_inputs = 0;
    CSendQueue::HighWater m_queuePeak;  // of the connections reaped
    CSessionAcceptor m_acceptor;        // last: its threads end before the sessions go
};
