/*
 * Runs a conference server on the loopback address. The acceptor gives each accepted descriptor a
 * Session with its own Link, and the function that Accepted returns runs SessionLoop for it. Each
 * received request is handled whole under m_mutex: a scripted responder if one is set for its id,
 * else a built-in handler, and in-room requests only once the session has logged in to a
 * configured Room. Replies go through each session's send queue via Enqueue, and room-wide notices
 * go through ToRoom. The hooks at the end take the same mutex, and m_changed is signalled after
 * each request, accept and session end so that WaitFor can check its predicate again.
 */
#include "testing/servers/conference/ConfServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/Md5.h"
#include "common/TraceLog.h"
#include "confmgr/ChairRefusal.h"
#include "confmgr/KickCause.h"
#include "platform/TextCodec.h"
#include "testing/servers/common/WaitForChange.h"

// The open connection of a session: gone once the session ends, so an ended session
// holds no descriptor, buffer or thread.
struct CConfServer::Link {
    // queue is built on conn, so conn must already exist; declaring conn first guarantees that.
    explicit Link(int fd) : conn(fd), queue(conn) {}
    qtcpc::FramedConnection conn;
    CSendQueue queue;  // declared after conn: ends its thread before conn closes
};

// Per-connection state. index is the accept sequence number. userName, roomId and info are filled
// in by a successful login, and received only grows while m_keepReceived is set.
struct CConfServer::Session {
    int index = 0;
    // Set by the accept loop; reset only by the session's own thread, under the server's
    // lock, when the session ends. Others use it under the lock.
    std::unique_ptr<Link> link;
    std::vector<Bytes> received;  // guarded by the server's mutex
    // True from a successful login until LeaveRoom. LeaveRoom still reads info and roomId after
    // clearing it.
    bool inRoom = false;
    DWORD roomId = 0;
    std::string userName;
    ST_USER_INFO info{};
};

// A room built from its configuration. locked is 0 or 1 and is reported both in the room list and
// in the conference info. privateData is shared by all members. members is keyed by user id, so
// member lists come out in ascending id order.
struct CConfServer::Room {
    ConfServerRoom config;
    BYTE locked = 0;
    BYTE privateData[CONF_PRIVATE_DATA_SIZE] = {};
    std::map<WORD, SessionPtr> members;
};

namespace {

// Result codes carried in wResult of a refusal's header.
constexpr WORD kResultBadUser = 0x8003;
constexpr WORD kResultAlreadyIn = 0x8005;
constexpr WORD kResultNoRoom = 0x1002;
constexpr WORD kResultRoomFull = 0x1004;
constexpr WORD kResultRoomLocked = 0x1006;
// Values of bUserType. Chair is 0, so a zeroed user record reads as chair unless it is set.
constexpr BYTE kTypeChair = 0;
constexpr BYTE kTypeMember = 1;
// Reasons in NOTIFY_USER_LEAVE: plain for a session end or a repeated login, removed for a kick by
// the chair.
constexpr BYTE kLeavePlain = 0;
constexpr BYTE kLeaveRemoved = 1;
// Why a presenter or speaker status ended, as the clients read the extra byte.
constexpr BYTE kEndNone = 0;
constexpr BYTE kEndGivenUp = 1;
constexpr BYTE kEndTaken = 2;
// The login member list goes out in packets of this many. For 120 members that is 50, 50 and 20,
// with bLast set only on the third packet.
constexpr int kMembersPerPacket = 50;
// Told to a member's older session when he logs in to the same room again.
constexpr char kLoggedInElsewhere[] = "Logged in elsewhere";
// Room list packets: 45 rooms go out as 20, 20 and 5.
constexpr int kRoomsPerPacket = 20;

// Copies the fixed record from the front of the request. Longer requests pass and their tail is
// left to the caller; only a request shorter than T fails.
template <class T>
bool ReadRequest(const CConfServer::Bytes& request, T& out)
{
    if (request.size() < sizeof(T))
        return false;
    std::memcpy(&out, request.data(), sizeof(T));
    return true;
}

// A whole message from a record whose first member is the header.
template <class T>
CConfServer::Bytes FromRecord(T& record, WORD cmdId, WORD result, const void* tail = nullptr,
                              std::size_t tailLength = 0)
{
    // wDataLen counts everything after the header. For a record 20 bytes larger than the header
    // with a 12-byte tail, it is 32.
    record.head.nVersion = QUVELAN_CMD_VERSION;
    record.head.wCmdID = cmdId;
    record.head.wResult = result;
    record.head.wDataLen = static_cast<WORD>(sizeof(T) + tailLength - sizeof(ST_CONF_HEAD));
    CConfServer::Bytes message(sizeof(T) + tailLength);
    std::memcpy(message.data(), &record, sizeof(T));
    if (tailLength > 0)
        std::memcpy(message.data() + sizeof(T), tail, tailLength);
    return message;
}

// expected must be the 32-character hex form, and exactly 32 bytes of digest are read. The
// comparison is byte-exact, so letter case matters. Differences are OR-ed together so every byte
// is always visited.
bool SameDigest(const std::string& expected, const char* digest)
{
    if (expected.size() != 32)
        return false;
    unsigned diff = 0;
    for (std::size_t i = 0; i < 32; ++i)
        diff |= static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(digest[i]);
    return diff == 0;
}

}  // namespace

// The acceptor's log lines are written as important when recovered and as errors otherwise. Each
// configured room gets a Room keyed by its id; a repeated id replaces the earlier room.
CConfServer::CConfServer(ConfServerConfig config, qv::IClock* clock)
    : m_config(std::move(config)), m_clock(clock), m_acceptor([](const char* line, bool recovered) {
          WriteTraceLevel(recovered ? TRACE_LEVEL_IMPORTANT : TRACE_LEVEL_ERROR, "confserver: %s\n", line);
      })
{
    for (const ConfServerRoom& roomConfig : m_config.rooms) {
        auto room = std::make_unique<Room>();
        room->config = roomConfig;
        m_rooms[roomConfig.id] = std::move(room);
    }
}

CConfServer::~CConfServer()
{
    Stop();
}

// Listens on loopback only. If Listen fails, nothing is started. m_stopping is cleared so that
// sessions after a previous Stop don't end at their first idle timeout.
bool CConfServer::Start(std::uint16_t port)
{
    if (!m_listener.Listen("127.0.0.1", port))
        return false;
    m_stopping = false;
    m_acceptor.Start(m_listener, [this](int fd) { return Accepted(fd); });
    return true;
}

// The order matters. m_stopping is set first so idle session loops exit. The listener is closed
// and accepting stopped so no new sessions arrive. Each live link is shut down so a blocked Recv
// returns. Sessions are joined outside the lock, because each session thread needs m_mutex for its
// final cleanup.
void CConfServer::Stop()
{
    m_stopping = true;
    m_listener.Close();
    m_acceptor.StopAccepting();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [index, session] : m_sessions)
            if (session->link)
                session->link->conn.Shutdown();
    }
    m_acceptor.JoinSessions();
}

// The Link is created before the lock is taken, and only the index assignment and registration
// happen under it. Notifying lets WaitFor see the new connection at once.
std::function<void()> CConfServer::Accepted(int fd)
{
    auto session = std::make_shared<Session>();
    session->link = std::make_unique<Link>(fd);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        session->index = m_nextIndex++;
        m_sessions[session->index] = session;
    }
    m_changed.notify_all();
    return [this, session] { SessionLoop(session); };
}

// The reference stays valid for the whole loop, because only this thread resets session->link, and
// only after the loop.
void CConfServer::SessionLoop(SessionPtr session)
{
    qtcpc::FramedConnection& conn = session->link->conn;
    Bytes buffer(2 * CONF_MESSAGE_MAX);
    for (;;) {
        // A 200 ms timeout. The loop treats 0 as nothing received and ends only if the server is
        // stopping; a negative value ends the session.
        const int received = conn.Recv(buffer.data(), static_cast<int>(buffer.size()), 200);
        if (received == 0) {
            if (m_stopping)
                break;
            continue;
        }
        if (received < 0)
            break;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Copies exactly the received bytes. They are recorded before handling, so even
            // dropped requests appear in Received.
            Bytes request(buffer.begin(), buffer.begin() + received);
            if (m_keepReceived)
                session->received.push_back(request);
            Handle(session, request);
        }
        m_changed.notify_all();
    }
    // Cleanup leaves the room, notifying the other members, and detaches the link under the lock
    // so other threads see no link. The link is then destroyed outside the lock, so stopping its
    // queue thread and closing the descriptor never holds m_mutex.
    std::unique_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        LeaveRoom(session, kLeavePlain);
        link = std::move(session->link);
        // Without recorded requests nothing asks for an ended session again.
        if (!m_keepReceived)
            m_sessions.erase(session->index);
    }
    link.reset();  // closes the descriptor
    m_changed.notify_all();
}

// Does nothing for a session whose link is gone. Called under m_mutex.
void CConfServer::Enqueue(const SessionPtr& session, Bytes message)
{
    if (!session->link || session->link->queue.Push(std::move(message)))
        return;
    // Its queue is full: the member stopped reading. Its session ends and cleans up.
    WriteTraceLevel(TRACE_LEVEL_ERROR,
                    "confserver: connection %d (member %u) stopped reading, %zu bytes waiting: "
                    "connection dropped\n",
                    session->index, session->inRoom ? session->info.wUserID : 0, session->link->queue.Waiting());
    // Shutting down makes the session's own Recv fail, so its thread leaves the room and frees the
    // link. The message that did not fit is lost.
    session->link->conn.Shutdown();
}

// except is a user id, so passing the sender's id skips him.
void CConfServer::ToRoom(Room& room, const Bytes& message, WORD except)
{
    for (auto& [id, member] : room.members)
        if (id != except)
            Enqueue(member, message);
}

// The plain header followed by an optional body, with wDataLen equal to bodyLength. Used for
// replies that have no record type of their own.
CConfServer::Bytes CConfServer::MakeMessage(WORD cmdId, WORD result, const void* body, std::size_t bodyLength)
{
    ST_CONF_HEAD head{QUVELAN_CMD_VERSION, cmdId, result, static_cast<WORD>(bodyLength)};
    Bytes message(sizeof(head) + bodyLength);
    std::memcpy(message.data(), &head, sizeof(head));
    if (bodyLength > 0)
        std::memcpy(message.data() + sizeof(head), body, bodyLength);
    return message;
}

// Checks run in a fixed order: length, version, scripted responder, built-in request that needs no
// room, then room membership. A responder for an id therefore overrides even the login and in-room
// handlers.
void CConfServer::Handle(const SessionPtr& session, const Bytes& request)
{
    ST_CONF_HEAD head;
    if (!ReadRequest(request, head)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "confserver: message of %zu bytes dropped\n", request.size());
        return;
    }
    if (head.nVersion != QUVELAN_CMD_VERSION) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "confserver: version %u dropped\n", head.nVersion);
        return;
    }
    auto scripted = m_responders.find(head.wCmdID);
    if (scripted != m_responders.end()) {
        // The responder runs under m_mutex, which is a non-recursive std::mutex, so it must not
        // call this server's locking methods.
        Script script = scripted->second(request);
        for (auto& reply : script.replies)
            Enqueue(session, std::move(reply));
        // The replies are queued first, so closing after them sends them before the connection
        // ends.
        if (script.closeAfter && session->link)
            session->link->queue.EndAfterQueued();
        return;
    }
    switch (head.wCmdID) {
    case REQUEST_VERSION: OnVersion(session); return;
    case REQUEST_GET_UPDATE_SERVER_ADDR: OnUpdateServer(session); return;
    case REQUEST_CONF_LIST: OnConfList(session, request); return;
    case REQUEST_LOGIN_CONF: OnLogin(session, request); return;
    case REQUEST_KEEP_ALIVE:
        if (m_answerKeepAlive)
            Enqueue(session, MakeMessage(RESPONSE_KEEP_ALIVE, 0, nullptr, 0));
        return;
    default: break;
    }
    // Everything else requires a logged-in session whose room still exists.
    Room* room = session->inRoom ? FindRoom(session->roomId) : nullptr;
    if (room == nullptr) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "confserver: request %d outside a room dropped\n", head.wCmdID);
        return;
    }
    OnRoomRequest(session, *room, request);
}

void CConfServer::OnVersion(const SessionPtr& session)
{
    ST_RESPONSE_VERSION answer{};
    qv::WriteGbkField(m_config.version, answer.szVersion, sizeof(answer.szVersion));
    std::vector<ST_SERVER_ADDR> servers;
    for (const std::string& text : m_config.servers) {
        if (servers.size() == 255)
            break;
        ST_SERVER_ADDR entry{};
        const std::size_t colon = text.rfind(':');
        qv::WriteGbkField(text.substr(0, colon), entry.szHost, sizeof(entry.szHost));
        if (colon != std::string::npos)
            entry.wPort = static_cast<WORD>(std::strtoul(text.c_str() + colon + 1, nullptr, 10));
        servers.push_back(entry);
    }
    answer.bCount = static_cast<BYTE>(servers.size());
    Enqueue(session, FromRecord(answer, RESPONSE_VERSION, 0, servers.data(), servers.size() * sizeof(ST_SERVER_ADDR)));
}

// When no update is offered, the count is 0 and the zeroed entry adds no bytes, so only the record
// is sent.
void CConfServer::OnUpdateServer(const SessionPtr& session)
{
    ST_RESPONSE_GET_UPDATE_SERVER_ADDR answer{};
    ST_UPDATE_SERVER_ADDR entry{};
    if (m_config.update.offered) {
        answer.bCount = 1;
        entry.bUpgrade = 1;
        qv::WriteGbkField(m_config.update.fileAddress, entry.szFileServerIP, sizeof(entry.szFileServerIP));
        entry.wFileServerPort = m_config.update.filePort;
        entry.dwFileConfID = m_config.update.fileConfId;
        entry.dwFilePassword = m_config.update.filePassword;
        std::memcpy(entry.guidFile, m_config.update.fileId, sizeof entry.guidFile);
    }
    Enqueue(session, FromRecord(answer, RESPONSE_GET_UPDATE_SERVER_ADDR, 0, &entry, answer.bCount * sizeof(entry)));
}

// Unknown names fail.
bool CConfServer::CheckUser(const std::string& name, const char* digest) const
{
    auto user = m_config.users.find(name);
    if (user == m_config.users.end())
        return false;
    // Clients hash the password as typed; accept its UTF-8 and its GBK form.
    return SameDigest(Md5Hex(user->second), digest) || SameDigest(Md5Hex(qv::Utf8ToGbk(user->second)), digest);
}

// A short request gets no reply. A refused user gets one empty packet marked last.
void CConfServer::OnConfList(const SessionPtr& session, const Bytes& request)
{
    ST_REQUEST_CONF_LIST ask;
    if (!ReadRequest(request, ask))
        return;
    const std::string name = qv::ReadGbkField(ask.szUserName, sizeof(ask.szUserName));
    if (!CheckUser(name, ask.szPassword)) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "confserver: room list refused for \"%s\"\n", name.c_str());
        ST_RESPONSE_CONF_LIST refusal{};
        refusal.bLast = 1;
        Enqueue(session, FromRecord(refusal, RESPONSE_CONF_LIST, kResultBadUser));
        return;
    }
    std::vector<ST_CONF_LIST_ITEM> items;
    for (const auto& [id, room] : m_rooms) {
        ST_CONF_LIST_ITEM item{};
        item.ConfID = id;
        qv::WriteGbkField(room->config.name, item.szConfName, sizeof(item.szConfName));
        item.wMaxUser = room->config.capacity;
        item.wCurCount = static_cast<WORD>(room->members.size());
        item.wConfStatus = room->locked;
        items.push_back(item);
    }
    std::size_t sent = 0;
    // do-while so that even with no rooms one packet goes out, with count 0 and bLast 1.
    do {
        const std::size_t count = std::min<std::size_t>(kRoomsPerPacket, items.size() - sent);
        ST_RESPONSE_CONF_LIST packet{};
        packet.wCount = static_cast<WORD>(count);
        packet.wTotal = static_cast<WORD>(items.size());
        packet.bLast = sent + count == items.size() ? 1 : 0;
        Enqueue(session,
                FromRecord(packet, RESPONSE_CONF_LIST, 0, items.data() + sent, count * sizeof(ST_CONF_LIST_ITEM)));
        sent += count;
    } while (sent < items.size());
}

// Combines room state, the member's own status and the configured service endpoints into what a
// client receives at login.
ST_CONFERENCE_INFO CConfServer::MakeConfInfo(const Room& room, const Session& session) const
{
    ST_CONFERENCE_INFO info{};
    info.dwConfeID = room.config.id;
    qv::WriteGbkField(room.config.name, info.szConfName, sizeof(info.szConfName));
    info.bConfMode = room.config.mode;
    info.bLockState = room.locked;
    info.wUserID = session.info.wUserID;
    info.bUserType = session.info.bUserType;
    info.bLeadingStatus = session.info.bLeadingStatus;
    // Bytes 70..73 are this server's whiteboard value: the member's id on the whiteboard server.
    const DWORD whiteboardUser = session.info.wUserID;
    std::memcpy(info.reserved, &whiteboardUser, sizeof(whiteboardUser));
    // Every endpoint address field is written as 16 bytes.
    auto put = [](const ConfServerEndpoint& endpoint, char* address, WORD& port) {
        qv::WriteGbkField(endpoint.address, address, 16);
        port = endpoint.port;
    };
    put(m_config.av, info.szAVServerIP, info.wAVServerPort);
    info.dwAVPassword = m_config.av.password;
    put(m_config.whiteboard, info.szWBServerIP, info.wWBServerPort);
    info.dwWBPassword = m_config.whiteboard.password;
    put(m_config.file, info.szFTPServerIP, info.wFTPServerPort);
    qv::WriteGbkField(m_config.fileUser, info.szFTPUserName, sizeof(info.szFTPUserName));
    qv::WriteGbkField(m_config.filePassword, info.szFTPPassword, sizeof(info.szFTPPassword));
    put(m_config.screen, info.szScreenServerIP, info.szScreenServerPort);
    info.dwScreenPassword = m_config.screen.password;
    put(m_config.media, info.szMediaServerIP, info.wMediaServerPort);
    info.dwMediaPassword = m_config.media.password;
    // The room's current private data, so a new member starts from the shared state.
    std::memcpy(info.bPrivateData, room.privateData, sizeof(info.bPrivateData));
    return info;
}

// The order of checks decides which code a client sees. A repeated login on the same connection is
// refused first, then bad credentials, then an unknown room, then a running ban; lock and capacity
// apply only to names not already present.
void CConfServer::OnLogin(const SessionPtr& session, const Bytes& request)
{
    ST_REQUEST_LOGIN_CONF ask;
    if (!ReadRequest(request, ask))
        return;
    // Sends a bare login response carrying the given code; it is also used for success below.
    auto refuse = [&](WORD code) { Enqueue(session, MakeMessage(RESPONSE_LOGIN_CONF, code, nullptr, 0)); };
    const std::string name = qv::ReadGbkField(ask.szUserName, sizeof(ask.szUserName));
    if (session->inRoom)
        return refuse(kResultAlreadyIn);
    if (!CheckUser(name, ask.szPassword)) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "confserver: login refused for \"%s\"\n", name.c_str());
        return refuse(kResultBadUser);
    }
    Room* room = FindRoom(ask.dwConfID);
    if (room == nullptr)
        return refuse(kResultNoRoom);
    auto kicked = m_kickedUntil.find({room->config.id, name});
    if (kicked != m_kickedUntil.end()) {
        // The ban is still running while the difference is positive. The seconds are rounded up:
        // 1500 ms left gives (1500+999)/1000 = 2, capped at 0xFFFF.
        const std::int32_t leftMs = qv::TickDiff(kicked->second, Tick());
        if (leftMs > 0) {
            refuse(LOGIN_RESULT_KICKED);
            ST_RESPONSE_KICK_LEFT_TIME left{};
            left.wLeftTime = static_cast<WORD>(std::min<std::int32_t>((leftMs + 999) / 1000, 0xFFFF));
            Enqueue(session, FromRecord(left, RESPONSE_KICK_LEFT_TIME, 0));
            return;
        }
        // An expired ban is removed so later logins skip it.
        m_kickedUntil.erase(kicked);
    }
    // A member already in the room takes his own place: his older session (a client that
    // died, or one elsewhere) is removed, so the room never shows him twice.
    const auto same = std::find_if(room->members.begin(), room->members.end(),
                                   [&](const auto& member) { return member.second->userName == name; });
    const SessionPtr older = same != room->members.end() ? same->second : nullptr;
    // A member replacing his own older session gets in even when the room is locked or full.
    if (!older && room->locked)
        return refuse(kResultRoomLocked);
    if (!older && room->members.size() >= room->config.capacity)
        return refuse(kResultRoomFull);
    if (older) {
        ST_RESPONSE_KICK_USER kick{};
        kick.wUserID = older->info.wUserID;
        std::memcpy(kick.szReason, kLoggedInElsewhere, sizeof(kLoggedInElsewhere));
        // The result code tells his client it was not the chair; the text is for older ones.
        Enqueue(older, FromRecord(kick, RESPONSE_KICK_USER, KICK_LOGGED_IN_ELSEWHERE));
        // The older session leaves the room while its connection stays open. Other members see the
        // leave, then the new join.
        LeaveRoom(older, kLeavePlain);
        WriteTraceLevel(TRACE_LEVEL_INFO, "confserver: \"%s\" logged in again: %u removed\n", name.c_str(),
                        older->info.wUserID);
    }

    // Cleared so that no status, video or private data from an earlier login carries over, and a
    // fresh id is assigned every time.
    session->info = ST_USER_INFO{};
    session->info.wUserID = NextUserId();
    qv::WriteGbkField(name, session->info.szUserName, sizeof(session->info.szUserName));
    // Set explicitly because a zeroed record would read as chair.
    session->info.bUserType = kTypeMember;
    session->userName = name;
    session->roomId = room->config.id;
    session->inRoom = true;
    WriteTraceLevel(TRACE_LEVEL_INFO, "confserver: \"%s\" entered room %u as %u\n", name.c_str(), room->config.id,
                    session->info.wUserID);

    refuse(LOGIN_RESULT_OK);
    // The hold applies once: the name is cleared and the session is kept for ReleaseHeld.
    const bool held = !m_holdUser.empty() && name == m_holdUser;
    if (held) {
        m_holdUser.clear();
        m_held = session;
    }
    ST_RESPONSE_CONFERENCE_INFO info{};
    info.info = MakeConfInfo(*room, *session);
    // With a records hold the client sees zeroed private data until ReleaseHeld sends the records.
    if (held && m_hold == LoginHold::Records)
        std::memset(info.info.bPrivateData, 0, sizeof(info.info.bPrivateData));
    Enqueue(session, FromRecord(info, RESPONSE_CONFERENCE_INFO, 0));

    // Added before the list is built, so the list always includes the new member himself. With a
    // members hold the list is only him.
    room->members[session->info.wUserID] = session;
    std::vector<ST_USER_INFO> present;
    for (auto& [id, member] : room->members)
        if (!(held && m_hold == LoginHold::Members) || member == session)
            present.push_back(member->info);
    std::size_t sent = 0;
    do {
        const std::size_t count = std::min<std::size_t>(kMembersPerPacket, present.size() - sent);
        ST_NOTIFY_NEW_USER packet{};
        packet.wCount = static_cast<WORD>(count);
        packet.bLast = sent + count == present.size() ? 1 : 0;
        Enqueue(session, FromRecord(packet, NOTIFY_NEW_USER, 0, present.data() + sent, count * sizeof(ST_USER_INFO)));
        sent += count;
    } while (sent < present.size());

    ST_NOTIFY_NEW_USER joined{};
    joined.wCount = 1;
    joined.bLast = 1;
    // Every other member is told of the newcomer.
    ToRoom(*room, FromRecord(joined, NOTIFY_NEW_USER, 0, &session->info, sizeof(ST_USER_INFO)), session->info.wUserID);
}

// A second call does nothing because inRoom is already false. The member is erased before the
// notice, so the leaver is not sent his own leave.
void CConfServer::LeaveRoom(const SessionPtr& session, BYTE reason)
{
    if (!session->inRoom)
        return;
    session->inRoom = false;
    Room* room = FindRoom(session->roomId);
    if (room == nullptr)
        return;
    room->members.erase(session->info.wUserID);
    ST_NOTIFY_USER_LEAVE leave{};
    leave.wUserID = session->info.wUserID;
    leave.bReason = reason;
    ToRoom(*room, FromRecord(leave, NOTIFY_USER_LEAVE, 0));
    WriteTraceLevel(TRACE_LEVEL_INFO, "confserver: %u left room %u\n", session->info.wUserID, room->config.id);
}

// bExtra carries the reason only when status becomes 0. For example, if A has 2 and B takes 2, A
// is first set to 0 with kEndTaken, then B to 2; everyone, including the target, gets both
// notices. An unknown target changes nothing.
void CConfServer::SetLeading(Room& room, WORD userId, BYTE status, BYTE extra)
{
    auto notify = [&](Session& member, BYTE value, BYTE why) {
        member.info.bLeadingStatus = value;
        ST_NOTIFY_LEADING_STATUS msg{};
        msg.wUserID = member.info.wUserID;
        msg.bStatus = value;
        msg.bExtra = value == 0 ? why : kEndNone;
        ToRoom(room, FromRecord(msg, NOTIFY_LEADING_STATUS, 0));
    };
    auto target = room.members.find(userId);
    if (target == room.members.end())
        return;
    // One presenter per room: a new one takes it from the old.
    if (status == 2)
        for (auto& [id, member] : room.members)
            if (id != userId && member->info.bLeadingStatus == 2)
                notify(*member, 0, kEndTaken);
    notify(*target->second, status, extra);
}

// Unlike presenter status, speaker status 2 is not taken from others. Any other status leaves the
// reserved bytes as they were.
void CConfServer::SetSpeek(Room& room, WORD userId, BYTE status, BYTE extra)
{
    auto target = room.members.find(userId);
    if (target == room.members.end())
        return;
    ST_USER_INFO& info = target->second->info;
    info.bSpeekStatus = status;
    ST_NOTIFY_SPEEK_STATUS msg{};
    msg.wUserID = userId;
    msg.bStatus = status;
    msg.bExtra = status == 0 ? extra : kEndNone;
    if (status == 2) {
        // The speech parameter clients receive the speaker with; members who enter later
        // find it in the record's bytes 76..79.
        msg.dwValue = userId;
        const DWORD value = userId;
        std::memcpy(info.reserved, &value, sizeof(value));
    }
    ToRoom(room, FromRecord(msg, NOTIFY_SPEEK_STATUS, 0));
}

// Sets the type and tells the whole room, including the member concerned.
void CConfServer::SetUserType(Room& room, WORD userId, BYTE type)
{
    auto target = room.members.find(userId);
    if (target == room.members.end())
        return;
    target->second->info.bUserType = type;
    ST_NOTIFY_USER_TYPE msg{};
    msg.wUserID = userId;
    msg.bUserType = type;
    ToRoom(room, FromRecord(msg, NOTIFY_USER_TYPE, 0));
}

// The sender's id and chair status come from the session, never from the request.
void CConfServer::OnRoomRequest(const SessionPtr& session, Room& room, const Bytes& request)
{
    const WORD own = session->info.wUserID;
    const bool chair = session->info.bUserType == kTypeChair;
    ST_CONF_HEAD head{};
    ReadRequest(request, head);  // Handle checked the length
    auto dropped = [&](const char* why) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "confserver: request %d from %u dropped: %s\n", head.wCmdID, own, why);
    };
    auto member = [&](WORD id) -> Session* {
        auto it = room.members.find(id);
        return it == room.members.end() ? nullptr : it->second.get();
    };

    switch (head.wCmdID) {
    case REQUEST_UPDATE_DEVICE_INFO: {
        ST_REQUEST_UPDATE_DEVICE_INFO ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        // Copies the six device bytes starting at bHasAudio in both records.
        std::memcpy(&session->info.bHasAudio, &ask.bHasAudio, 6);
        ST_NOTIFY_UPDATE_DEVICE_INFO msg{};
        msg.wUserID = own;  // the sender is who the connection says, not what it claims
        std::memcpy(&msg.bHasAudio, &ask.bHasAudio, 6);
        ToRoom(room, FromRecord(msg, NOTIFY_UPDATE_DEVICE_INFO, 0), own);
        return;
    }
    // In a mode-1 room a non-chair gets status 1 rather than the exclusive 2.
    case REQUEST_OBTAIN_LEADING: return SetLeading(room, own, (room.config.mode == 1 && !chair) ? 1 : 2, kEndNone);
    case REQUEST_ABANDON_LEADING: return SetLeading(room, own, 0, kEndGivenUp);
    case REQUEST_AWARD_LEADING: {
        ST_REQUEST_USER_STATUS ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        if (!chair)
            return dropped("not chair");
        // The chair may set any status on any member; kEndTaken is used only when the status is 0.
        return SetLeading(room, ask.wUserID, ask.bStatus, kEndTaken);
    }
    case REQUEST_OBTAIN_CHAIR: {
        ST_REQUEST_OBTAIN_CHAIR ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        const std::string given = qv::ReadGbkField(ask.szPassword, sizeof(ask.szPassword));
        // With no configured password, no one can gain the chair this way; the two cases answer
        // with different codes.
        if (room.config.password.empty() || given != room.config.password) {
            const WORD reason = room.config.password.empty() ? CHAIR_REFUSED_NO_PASSWORD : CHAIR_REFUSED_PASSWORD;
            Enqueue(session, MakeMessage(RESPONSE_OBTAIN_CHAIR, reason, nullptr, 0));
            return;
        }
        // Other chairs are demoted first, so the sender ends as the only chair.
        for (auto& [id, other] : room.members)
            if (id != own && other->info.bUserType == kTypeChair)
                SetUserType(room, id, kTypeMember);
        return SetUserType(room, own, kTypeChair);
    }
    // A non-chair's request is ignored without a log line.
    case REQUEST_ABANDON_CHAIR:
        if (chair)
            SetUserType(room, own, kTypeMember);
        return;
    case REQUEST_LOCK_CONF:
    case REQUEST_UNLOCK_CONF: {
        if (!chair)
            return dropped("not chair");
        // The lock state is sent to the whole room even when it did not change.
        room.locked = head.wCmdID == REQUEST_LOCK_CONF ? 1 : 0;
        ST_NOTIFY_LOCK_CONF msg{};
        msg.bLockState = room.locked;
        ToRoom(room, FromRecord(msg, NOTIFY_LOCK_CONF, 0));
        return;
    }
    case REQUEST_KICK_USER: {
        ST_REQUEST_KICK_USER ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        Session* target = member(ask.wUserID);
        if (!chair || target == nullptr || ask.wUserID == own)
            return dropped("not chair or no such member");
        // Holds the session while LeaveRoom erases it from members. The kick goes out first; the
        // connection itself stays open.
        SessionPtr targetPtr = room.members[ask.wUserID];
        ST_RESPONSE_KICK_USER msg{};
        msg.wUserID = ask.wUserID;
        msg.wLeftTime = ask.wLeftTime;
        std::memcpy(msg.szReason, ask.szReason, sizeof(msg.szReason));
        msg.szReason[sizeof(msg.szReason) - 1] = '\0';
        Enqueue(targetPtr, FromRecord(msg, RESPONSE_KICK_USER, KICK_BY_CHAIR));
        // The chair gives minutes; a refused login is told the seconds still to wait.
        if (ask.wLeftTime > 0) {
            // Minutes to milliseconds: 5 gives 300000. The largest value, 65535, gives 3932100000,
            // which is capped at 0x7FFFFFFF. A value of 0 sets no ban.
            const std::uint32_t banMs = std::min<std::uint32_t>(ask.wLeftTime * 60000u, 0x7FFFFFFFu);
            m_kickedUntil[{room.config.id, target->userName}] = Tick() + banMs;
        }
        return LeaveRoom(targetPtr, kLeaveRemoved);
    }
    case REQUEST_TRANSMIT_DATA: {
        ST_REQUEST_TRANSMIT_DATA ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        // The fixed record was read, so the subtraction cannot wrap. Bytes beyond wLength are not
        // relayed.
        if (ask.wLength > request.size() - sizeof(ask))
            return dropped("length beyond the message");
        ST_NOTIFY_TRANSMIT_DATA msg{};
        msg.wToUserID = ask.wToUserID;
        msg.wFromUserID = own;
        msg.wKind = ask.wKind;
        msg.wLength = ask.wLength;
        Bytes relay = FromRecord(msg, NOTIFY_TRANSMIT_DATA, 0, request.data() + sizeof(ask), ask.wLength);
        // User id 0 addresses every member but the sender; any other id addresses one member.
        if (ask.wToUserID == 0)
            return ToRoom(room, relay, own);
        if (member(ask.wToUserID) == nullptr)
            return dropped("no such member");
        Enqueue(room.members[ask.wToUserID], std::move(relay));
        return;
    }
    case REQUEST_RECV_VIDEO: {
        ST_REQUEST_RECV_VIDEO ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        ST_RESPONSE_RECV_VIDEO msg{};
        msg.wUserID = ask.wUserID;
        // A media id is a user id with the camera index in its two low bits: camera 1 of user 8 is
        // 9, and 9 & ~3 gives back 8. Result 1 means no such member.
        const WORD result = member(static_cast<WORD>(ask.wUserID & ~3u)) ? 0 : 1;
        // Clients stop a video whose answer value is 0: the receive value is the media id.
        if (result == 0)
            msg.dwValue = ask.wUserID;
        Enqueue(session, FromRecord(msg, RESPONSE_RECV_VIDEO, result));
        return;
    }
    case REQUEST_BROADCAST_VIDEO: {
        ST_REQUEST_USER_STATUS ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        // Media id 10 is user 8, camera 2, which is bit 4 of bVideoState.
        const WORD ownerId = static_cast<WORD>(ask.wUserID & ~3u);
        Session* owner = member(ownerId);
        ST_NOTIFY_BROADCAST_VIDEO msg{};
        msg.wUserID = ownerId;
        msg.dwValue = ask.wUserID;
        // Only the sender is answered and the state is unchanged: result 1 when the owner exists
        // but the sender is not chair, 2 when there is no owner.
        if (!chair || owner == nullptr) {
            msg.bVideoState = owner ? owner->info.bVideoState : 0;
            Enqueue(session, FromRecord(msg, NOTIFY_BROADCAST_VIDEO, owner ? 1 : 2));
            return;
        }
        const BYTE bit = static_cast<BYTE>(1u << (ask.wUserID & 3u));
        owner->info.bVideoState = ask.bStatus ? (owner->info.bVideoState | bit) : (owner->info.bVideoState & ~bit);
        msg.bVideoState = owner->info.bVideoState;
        ToRoom(room, FromRecord(msg, NOTIFY_BROADCAST_VIDEO, 0));
        return;
    }
    case REQUEST_SPEEK: return SetSpeek(room, own, (room.config.mode == 1 && !chair) ? 1 : 2, kEndNone);
    case REQUEST_ABANDON_SPEEK: return SetSpeek(room, own, 0, kEndGivenUp);
    case REQUEST_AWARD_SPEEK: {
        ST_REQUEST_USER_STATUS ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        if (!chair)
            return dropped("not chair");
        return SetSpeek(room, ask.wUserID, ask.bStatus, kEndTaken);
    }
    // Accepted with no reply and no log line.
    case REQUEST_RESERVED_352:
    case REQUEST_RESERVED_356: return;
    case REQUEST_GET_CONF_PRIVATEDATA: {
        ST_REQUEST_GET_CONF_PRIVATEDATA ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        ST_RESPONSE_GET_CONF_PRIVATEDATA msg{};
        msg.wOffset = ask.wOffset;
        // The sum is taken in size_t so that offset plus size cannot wrap in 16 bits. An
        // out-of-range read answers result 1 with no data.
        if (std::size_t(ask.wOffset) + ask.wSize > CONF_PRIVATE_DATA_SIZE) {
            Enqueue(session, FromRecord(msg, RESPONSE_GET_CONF_PRIVATEDATA, 1));
            return;
        }
        msg.wGetSize = ask.wSize;
        Enqueue(session, FromRecord(msg, RESPONSE_GET_CONF_PRIVATEDATA, 0, room.privateData + ask.wOffset, ask.wSize));
        return;
    }
    case REQUEST_SET_CONF_PRIVATEDATA: {
        ST_REQUEST_SET_CONF_PRIVATEDATA ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        // The tail must hold wSize bytes. After the write, every member, including the writer,
        // gets it as a get response carrying bFlag.
        if (ask.wSize > request.size() - sizeof(ask) || std::size_t(ask.wOffset) + ask.wSize > CONF_PRIVATE_DATA_SIZE)
            return dropped("range");
        std::memcpy(room.privateData + ask.wOffset, request.data() + sizeof(ask), ask.wSize);
        ST_RESPONSE_GET_CONF_PRIVATEDATA msg{};
        msg.bFlag = ask.bFlag;
        msg.wOffset = ask.wOffset;
        msg.wGetSize = ask.wSize;
        ToRoom(room, FromRecord(msg, RESPONSE_GET_CONF_PRIVATEDATA, 0, request.data() + sizeof(ask), ask.wSize));
        return;
    }
    case REQUEST_GET_USER_PRIVATEDATA: {
        ST_REQUEST_GET_USER_PRIVATEDATA ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        Session* target = member(ask.wUserID);
        ST_RESPONSE_GET_USER_PRIVATEDATA msg{};
        msg.wUserID = ask.wUserID;
        msg.wOffset = ask.wOffset;
        // An unknown member or a range past the end gives result 1 with no data.
        if (target == nullptr || std::size_t(ask.wOffset) + ask.wSize > USER_PRIVATE_DATA_SIZE) {
            Enqueue(session, FromRecord(msg, RESPONSE_GET_USER_PRIVATEDATA, 1));
            return;
        }
        msg.wGetSize = ask.wSize;
        Enqueue(session,
                FromRecord(msg, RESPONSE_GET_USER_PRIVATEDATA, 0, target->info.bPrivateData + ask.wOffset, ask.wSize));
        return;
    }
    case REQUEST_SET_USER_PRIVATEDATA: {
        ST_REQUEST_SET_USER_PRIVATEDATA ask;
        if (!ReadRequest(request, ask))
            return dropped("short");
        Session* target = member(ask.wUserID);
        // Writes into the target member's own record and relays the bytes to the whole room.
        if (target == nullptr || ask.wSize > request.size() - sizeof(ask) ||
            std::size_t(ask.wOffset) + ask.wSize > USER_PRIVATE_DATA_SIZE)
            return dropped("range or member");
        std::memcpy(target->info.bPrivateData + ask.wOffset, request.data() + sizeof(ask), ask.wSize);
        ST_RESPONSE_GET_USER_PRIVATEDATA msg{};
        msg.wUserID = ask.wUserID;
        msg.bFlag = ask.bFlag;
        msg.wOffset = ask.wOffset;
        msg.wGetSize = ask.wSize;
        ToRoom(room, FromRecord(msg, RESPONSE_GET_USER_PRIVATEDATA, 0, request.data() + sizeof(ask), ask.wSize));
        return;
    }
    default: return dropped("unknown id");
    }
}

// Steps by 4 from m_lastUserId. At the wrap, 65532 + 4 gives 0, which becomes 4, so 0 is never
// handed out; UserId uses 0 to mean none, and transmit uses it to mean everyone.
WORD CConfServer::NextUserId()
{
    // Ids leave the two low bits free for the camera index of media ids.
    m_lastUserId = static_cast<WORD>(m_lastUserId + 4);
    if (m_lastUserId == 0)
        m_lastUserId = 4;
    return m_lastUserId;
}

// Callers hold m_mutex. An unknown id gives nullptr.
CConfServer::Room* CConfServer::FindRoom(DWORD roomId)
{
    auto it = m_rooms.find(roomId);
    return it == m_rooms.end() ? nullptr : it->second.get();
}

// An empty responder removes the override for that id.
void CConfServer::SetResponder(WORD cmdId, Responder responder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (responder)
        m_responders[cmdId] = std::move(responder);
    else
        m_responders.erase(cmdId);
}

// Applies to requests received from now on. Sessions that end while it is off are erased and can
// no longer be read.
void CConfServer::SetKeepReceived(bool keep)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keepReceived = keep;
}

void CConfServer::SetAnswerKeepAlive(bool answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answerKeepAlive = answer;
}

// Sends to the in-room session with the lowest index holding this id. The bytes go out as given,
// with no header added.
bool CConfServer::SendRawToUser(WORD userId, const Bytes& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [index, session] : m_sessions)
        if (session->inRoom && session->info.wUserID == userId && session->link) {
            Enqueue(session, message);
            return true;
        }
    return false;
}

// Addressed by accept index, so it also reaches sessions that have not logged in.
bool CConfServer::SendRawToConnection(int index, const Bytes& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(index);
    if (it == m_sessions.end() || !it->second->link)
        return false;
    Enqueue(it->second, message);
    return true;
}

// Only shuts down the connection; the session's own thread leaves the room and cleans up.
void CConfServer::DropUser(WORD userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [index, session] : m_sessions)
        if (session->inRoom && session->info.wUserID == userId && session->link)
            session->link->conn.Shutdown();
}

// Counts connections accepted so far, including ended ones: m_nextIndex grows by one per accept
// and never drops.
int CConfServer::ConnectionCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextIndex;
}

// A copy. It is empty for an unknown or erased index.
std::vector<CConfServer::Bytes> CConfServer::Received(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(index);
    return it == m_sessions.end() ? std::vector<Bytes>{} : it->second->received;
}

// m_changed is notified after each handled request, accepted connection and ended session, which
// is when the predicate can change.
bool CConfServer::WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    return WaitForChange(m_mutex, m_changed, predicate, timeoutMs);
}

// Returns 0 when no in-room session has the name; otherwise the session with the lowest index
// wins.
WORD CConfServer::UserId(const std::string& userName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [index, session] : m_sessions)
        if (session->inRoom && session->userName == userName)
            return session->info.wUserID;
    return 0;
}

// Applies to the next login with this name only, and drops any session held before.
void CConfServer::HoldAtLogin(const std::string& userName, LoginHold what)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdUser = userName;
    m_hold = what;
    m_held.reset();
}

// Moving m_held empties it, so a second call returns false. It also returns false if the held
// session has left its room or lost its link.
bool CConfServer::ReleaseHeld()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const SessionPtr session = std::move(m_held);
    Room* room = session && session->inRoom ? FindRoom(session->roomId) : nullptr;
    if (room == nullptr || !session->link)
        return false;
    if (m_hold == LoginHold::Records) {
        // Each record as its writer sets it: the screen broadcast, the media share, the
        // notice, the record and chat flags.
        const BYTE notice = std::min<BYTE>(room->privateData[CPD_MARQUEE_TEXT], 241);
        const std::pair<WORD, WORD> records[] = {{CPD_SCREEN_BROADCAST, 6},
                                                 {CPD_MEDIA_SHARE, 7},
                                                 {CPD_MARQUEE_TEXT, static_cast<WORD>(1 + notice)},
                                                 {CPD_RECORD_FLAG, 1},
                                                 {CPD_CHAT_FLAG, 1}};
        for (const auto& [offset, size] : records) {
            ST_RESPONSE_GET_CONF_PRIVATEDATA msg{};
            msg.wOffset = offset;
            msg.wGetSize = size;
            Enqueue(session, FromRecord(msg, RESPONSE_GET_CONF_PRIVATEDATA, 0, room->privateData + offset, size));
        }
        return true;
    }
    // All other members go in one packet marked last, without the 50-per-packet split used at
    // login.
    std::vector<ST_USER_INFO> others;
    for (auto& [id, member] : room->members)
        if (member != session)
            others.push_back(member->info);
    ST_NOTIFY_NEW_USER packet{};
    packet.wCount = static_cast<WORD>(others.size());
    packet.bLast = 1;
    Enqueue(session, FromRecord(packet, NOTIFY_NEW_USER, 0, others.data(), others.size() * sizeof(ST_USER_INFO)));
    return true;
}

// A copy of the whole block, empty for an unknown room.
std::vector<BYTE> CConfServer::RoomPrivateData(DWORD roomId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Room* room = FindRoom(roomId);
    if (room == nullptr)
        return {};
    return std::vector<BYTE>(room->privateData, room->privateData + CONF_PRIVATE_DATA_SIZE);
}
