#pragma once
// The reference conference server: the server side of the conference protocol over the
// project's transport, on loopback. Runs in-process for tests (with hooks to script
// answers and send raw bytes) and as the program qvconfserver.
// Each connection has a session thread that reads and handles requests, and a bounded
// queue that sends to it, so a member that stops reading holds up only itself.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "confmgr/ConfProtocol.h"
#include "platform/Clock.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/SendQueue.h"
#include "testing/servers/common/SessionAcceptor.h"
#include "testing/servers/conference/ConfServerConfig.h"

class CConfServer {
public:
    using Bytes = std::vector<std::uint8_t>;
    // A scripted answer: replaces the server's own handling of one request id. The
    // responder runs under the server's lock and must not call the server.
    struct Script {
        std::vector<Bytes> replies;
        bool closeAfter = false;  // end the connection after sending the replies
    };
    using Responder = std::function<Script(const Bytes& request)>;

    explicit CConfServer(ConfServerConfig config, qv::IClock* clock = nullptr);
    ~CConfServer();
    CConfServer(const CConfServer&) = delete;
    CConfServer& operator=(const CConfServer&) = delete;

    // Listens on 127.0.0.1:port (0 = any free port).
    bool Start(std::uint16_t port = 0);
    void Stop();
    std::uint16_t Port() const { return m_listener.Port(); }

    // Test hooks.
    void SetResponder(WORD cmdId, Responder responder);
    void SetAnswerKeepAlive(bool answer);
    // Keeps every received message for Received (on by default; the program turns it off).
    void SetKeepReceived(bool keep);
    // Queues bytes as one message to the member with this id / to connection number index;
    // false when there is no such open connection.
    bool SendRawToUser(WORD userId, const Bytes& message);
    bool SendRawToConnection(int index, const Bytes& message);
    // Ends the connection of a member, as a lost link would.
    void DropUser(WORD userId);
    // Connections accepted so far; they are numbered from 0 in that order.
    int ConnectionCount();
    // Every message received on connection number index, in order.
    std::vector<Bytes> Received(int index);
    // Waits until predicate holds (checked after every received message); false on timeout.
    bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 5000);
    WORD UserId(const std::string& userName);
    std::vector<BYTE> RoomPrivateData(DWORD roomId);
    // What a newcomer learns first, for tests of the order: this server sends the room's
    // records (inside the room information) and then the members present, both before any
    // room event. A hold makes the next login of userName come without one of them, which
    // ReleaseHeld sends later: the records as the room's private-data reports that carry
    // them, the members as one list of arrivals.
    enum class LoginHold { Records, Members };
    void HoldAtLogin(const std::string& userName, LoginHold what);
    // False when no login has been held back (yet).
    bool ReleaseHeld();

    static Bytes MakeMessage(WORD cmdId, WORD result, const void* body, std::size_t bodyLength);

private:
    struct Link;
    struct Session;
    struct Room;
    using SessionPtr = std::shared_ptr<Session>;

    std::function<void()> Accepted(int fd);
    void SessionLoop(SessionPtr session);
    void Handle(const SessionPtr& session, const Bytes& request);
    void Enqueue(const SessionPtr& session, Bytes message);
    void ToRoom(Room& room, const Bytes& message, WORD except = 0);
    void LeaveRoom(const SessionPtr& session, BYTE reason);

    void OnVersion(const SessionPtr& session);
    void OnUpdateServer(const SessionPtr& session);
    void OnConfList(const SessionPtr& session, const Bytes& request);
    void OnLogin(const SessionPtr& session, const Bytes& request);
    void OnRoomRequest(const SessionPtr& session, Room& room, const Bytes& request);
    bool CheckUser(const std::string& name, const char* digest) const;
    ST_CONFERENCE_INFO MakeConfInfo(const Room& room, const Session& session) const;
    // extra tells members why a status fell to 0: kEndTaken or kEndGivenUp.
    void SetLeading(Room& room, WORD userId, BYTE status, BYTE extra);
    void SetSpeek(Room& room, WORD userId, BYTE status, BYTE extra);
    void SetUserType(Room& room, WORD userId, BYTE type);
    WORD NextUserId();
    Room* FindRoom(DWORD roomId);
    std::uint32_t Tick() { return m_clock ? m_clock->TickMs() : qv::GetTickCount(); }

    ConfServerConfig m_config;
    qv::IClock* m_clock;
    qtcpc::Listener m_listener;
    CSessionAcceptor m_acceptor;
    std::atomic<bool> m_stopping{false};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // By connection number. Ended sessions stay for Received while requests are kept.
    std::map<int, SessionPtr> m_sessions;
    int m_nextIndex = 0;
    std::map<DWORD, std::unique_ptr<Room>> m_rooms;
    std::map<WORD, Responder> m_responders;
    std::map<std::pair<DWORD, std::string>, std::uint32_t> m_kickedUntil;  // tick
    bool m_answerKeepAlive = true;
    bool m_keepReceived = true;
    WORD m_lastUserId = 0;
    std::string m_holdUser;
    LoginHold m_hold = LoginHold::Records;
    SessionPtr m_held;  // the newcomer whose login was held back
};
