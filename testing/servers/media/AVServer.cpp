/*
 * Runs a media test server. An acceptor hands each TCP connection to a session thread that reads
 * messages, records them as events and answers login, subscribe, pause, resize, keep-alive and
 * relay requests. One UDP thread polls the bound UDP sockets for probe and media packets. Member
 * fields, events and per-connection logs are touched only under m_lock. Replies are gathered under
 * the lock and sent after it is released through each member's send queue. Route picks receivers
 * from subscriptions, and Deliver sends each packet as a TCP relay message or by UDP to the
 * address the member's probe came from.
 */
#include "testing/servers/media/AVServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "media/session/MdMessage.h"

namespace {

// These values are compared with byte 0 of a UDP or relayed packet; bytes 1 and 2 carry a media
// id.
constexpr BYTE kPacketActive = 1;
constexpr BYTE kPacketVideo = 3;
constexpr BYTE kPacketAudio = 4;
constexpr BYTE kPacketAudioReport = 5;
// recvfrom reads at most this many bytes of a datagram.
constexpr int kUdpBuffer = 4096;
// Only the first 16 messages of each kept connection are logged.
constexpr int kKeptMessages = 16;
// A server left running (the demo) keeps its observations within these.
constexpr size_t kKeptConnections = 64;
// When full, RecordLocked drops the oldest half of the events.
constexpr size_t kKeptEvents = 65536;

// Little-endian: bytes 0x34, 0x12 give 0x1234.
WORD Word(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

}  // namespace

struct CAVServer::Member {
    // queue is built on *conn, so conn must already exist; member order guarantees this.
    explicit Member(int fd) : conn(std::make_unique<qtcpc::FramedConnection>(fd)), queue(*conn) {}
    std::unique_ptr<qtcpc::FramedConnection> conn;
    CSendQueue queue;  // declared after conn: ends its thread before conn closes
    int index = 0;
    WORD wMediaID = 0;
    bool bLoggedIn = false;
    bool bRelay = false;
    bool bHasUdp = false;
    in_addr_t peerAddr = 0;  // the session's source address: UDP for this member comes from it
    // This is an index into m_udpSockets, not a descriptor, naming the socket that answered the
    // member's probe.
    int udpSocket = 0;
    sockaddr_in udpAddr{};
    // A paused entry stays a subscription, but Route skips it for video packets.
    std::map<WORD, bool> videoSubs;  // media id -> paused
    std::set<WORD> audioSubs;
};

CAVServer::CAVServer() : m_acceptor([](const char* line, bool) { std::fprintf(stderr, "qvavserver: %s\n", line); }) {}

CAVServer::~CAVServer()
{
    Stop();
}

bool CAVServer::Start(const ST_AV_SERVER_OPTIONS& options)
{
    // The options are stored before any thread starts, since the session threads read them.
    m_options = options;
    m_bStop = false;
    if (!m_listener.Listen(options.strAddress.c_str(), options.wPort))
        return false;
    // This gives the port actually bound, so a requested port of 0 becomes the real number.
    m_wPort = m_listener.Port();
    // A port of 0 lets the kernel choose. getsockname reads back the real port, which the login
    // answer lists for clients.
    for (WORD port : options.udpPorts) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        inet_pton(AF_INET, options.strAddress.c_str(), &addr.sin_addr);
        socklen_t len = sizeof addr;
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            close(fd);
            return false;
        }
        m_udpSockets.push_back(fd);
        m_udpPortList.push_back(ntohs(addr.sin_port));
    }
    // The UDP thread starts only after every socket is bound, because UdpLoop builds its poll list
    // once at entry.
    m_acceptor.Start(m_listener, [this](int fd) { return Accepted(fd); });
    m_udpThread = std::thread([this] { UdpLoop(); });
    return true;
}

void CAVServer::Stop()
{
    // The exchange lets only the first caller run the shutdown; the destructor's call returns at
    // once after an explicit Stop.
    if (m_bStop.exchange(true))
        return;
    m_listener.Close();
    m_acceptor.StopAccepting();
    // UdpLoop sees m_bStop within one 50 ms poll, so this join returns.
    if (m_udpThread.joinable())
        m_udpThread.join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& member : m_members)
            member->conn->Shutdown();
    }
    m_acceptor.JoinSessions();
    // The UDP sockets close only after the UDP thread and every session have ended, because both
    // send on them.
    for (int fd : m_udpSockets)
        close(fd);
    m_udpSockets.clear();
}

std::vector<ST_AV_SERVER_EVENT> CAVServer::Events() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
}

int CAVServer::CountEvents(WORD wCmdID, WORD wMember) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    // A wMember of 0 counts the command from every member.
    for (const auto& e : m_events)
        if (e.wCmdID == wCmdID && (wMember == 0 || e.wMember == wMember))
            ++n;
    return n;
}

std::vector<std::vector<std::vector<BYTE>>> CAVServer::ConnectionMessages() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connectionMessages;
}

int CAVServer::SessionThreads() const
{
    return m_acceptor.Threads();
}

int CAVServer::Members() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    for (const auto& member : m_members)
        if (member->bLoggedIn)
            ++n;
    return n;
}

bool CAVServer::IsRelayed(WORD wMember) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    MemberPtr member = FindLocked(wMember);
    return member && member->bRelay;
}

std::function<void()> CAVServer::Accepted(int fd)
{
    auto member = std::make_shared<Member>(fd);
    std::lock_guard<std::mutex> guard(m_lock);
    // -1 means this connection's messages are not logged. m_connectionMessages never shrinks, so
    // the limit of 64 counts every connection ever accepted.
    member->index = -1;
    if (m_connectionMessages.size() < kKeptConnections) {
        member->index = static_cast<int>(m_connectionMessages.size());
        m_connectionMessages.emplace_back();
    }
    m_members.push_back(member);
    // The lambda holds a shared_ptr, so the member outlives its removal from m_members until the
    // session returns.
    return [this, member] { SessionLoop(member); };
}

void CAVServer::SessionLoop(MemberPtr member)
{
    std::vector<BYTE> buffer(MD_RECV_BUFFER);
    while (!m_bStop) {
        // The 100 ms timeout means 0 is returned when nothing arrived, and the loop rechecks
        // m_bStop; a negative value ends the session.
        int n = member->conn->Recv(buffer.data(), static_cast<int>(buffer.size()), 100);
        if (n < 0)
            break;
        if (n == 0)
            continue;
        if (member->index >= 0) {
            std::lock_guard<std::mutex> guard(m_lock);
            auto& kept = m_connectionMessages[member->index];
            // A message is logged before it is handled, so a test that sees its effect also finds
            // it logged.
            if (kept.size() < kKeptMessages)
                kept.emplace_back(buffer.begin(), buffer.begin() + n);
        }
        HandleMessage(member, buffer.data(), n);
    }
    // Whether the link ended or Stop was called, the member is dropped here.
    DropMember(member);
}

// The caller must hold m_lock. Only logged-in members match, so a connection replaced by a new
// login is never found.
CAVServer::MemberPtr CAVServer::FindLocked(WORD wMediaID) const
{
    for (const auto& member : m_members)
        if (member->bLoggedIn && member->wMediaID == wMediaID)
            return member;
    return nullptr;
}

bool CAVServer::HasSubscribersLocked(WORD wMediaID, bool bVideo) const
{
    for (const auto& member : m_members) {
        // Paused video subscriptions still count, so pausing never makes the sender stop.
        if (bVideo ? member->videoSubs.count(wMediaID) : member->audioSubs.count(wMediaID))
            return true;
    }
    return false;
}

void CAVServer::Record(const MemberPtr& member, WORD wCmdID, WORD wMediaID, DWORD dwValue, BYTE bFlag)
{
    std::lock_guard<std::mutex> guard(m_lock);
    RecordLocked(member, wCmdID, wMediaID, dwValue, bFlag);
}

void CAVServer::RecordLocked(const MemberPtr& member, WORD wCmdID, WORD wMediaID, DWORD dwValue, BYTE bFlag)
{
    // At 65536 events the first 32768 are erased, so the list holds 32769 after this push.
    if (m_events.size() >= kKeptEvents)
        m_events.erase(m_events.begin(), m_events.begin() + kKeptEvents / 2);
    // An event with no known member, such as UDP from an unlinked address, is recorded under
    // member id 0.
    m_events.push_back({member ? member->wMediaID : WORD(0), wCmdID, wMediaID, dwValue, bFlag});
}

void CAVServer::SendTo(const MemberPtr& to, const std::vector<BYTE>& message)
{
    // Queued, never waited for: a member that stops reading holds up no one else.
    if (!to || to->queue.Push(message))
        return;
    WORD id;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // wMediaID is read under the lock because session threads write it.
        id = to->wMediaID;
    }
    std::fprintf(stderr, "qvavserver: member %u stopped reading, %zu bytes waiting: connection dropped\n", id,
                 to->queue.Waiting());
    to->conn->Shutdown();  // its session ends and drops it
}

void CAVServer::DropMember(const MemberPtr& member)
{
    std::vector<std::pair<MemberPtr, std::vector<BYTE>>> notices;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The member is erased first so its own subscriptions no longer count. For example, if it
        // was media 5's only video subscriber, member 5 gets a stop-send-video notice. FindLocked
        // may return null, and SendTo ignores that.
        std::erase(m_members, member);
        member->bLoggedIn = false;
        for (const auto& [id, paused] : member->videoSubs)
            if (!HasSubscribersLocked(id, true))
                notices.emplace_back(FindLocked(id), CMdMessage::Answer(RESPONSE_MD_STOP_SEND_VIDEO, 0));
        for (WORD id : member->audioSubs)
            if (!HasSubscribersLocked(id, false))
                notices.emplace_back(FindLocked(id), CMdMessage::Answer(RESPONSE_MD_STOP_SEND_AUDIO, 0));
    }
    // Notices go out after the lock is released, because SendTo can take m_lock itself.
    for (const auto& [to, message] : notices)
        SendTo(to, message);
    member->conn->Shutdown();
}

void CAVServer::HandleMessage(const MemberPtr& member, const BYTE* data, int length)
{
    ST_MD_MESSAGE msg;
    MdRead read = CMdMessage::Read(data, length, msg);
    // A Magic result is dropped without a log line; every other read failure is logged.
    if (read == MdRead::Magic)
        return;
    if (read != MdRead::Ok) {
        std::fprintf(stderr, "qvavserver: dropped a malformed message of %d bytes\n", length);
        return;
    }
    // UDP-style packets carried over TCP go through the same routing as real UDP.
    if (msg.wCmdID == NOTIFY_MD_UDP_DATA) {
        Route(member, msg.pPayload, msg.nPayload);
        return;
    }
    std::vector<std::pair<MemberPtr, std::vector<BYTE>>> out;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Recorded under the lock that also decides the answer, so a test that sees the
        // request counted knows which switches it was answered with. The password stays
        // out of the event list.
        RecordLocked(member, msg.wCmdID, msg.wMediaID, msg.wCmdID == REQUEST_MD_LOGIN ? 0 : msg.dwValue, msg.bFlag);
        // Requests before a successful login are recorded but get no answer and change nothing.
        if (msg.wCmdID != REQUEST_MD_LOGIN && !member->bLoggedIn)
            return;
        switch (msg.wCmdID) {
        case REQUEST_MD_LOGIN: {
            // With password checking off, any value logs in.
            bool ok = !m_options.bCheckPassword || msg.dwValue == m_options.dwPassword;
            // The answer goes out even on failure, with result 1, and always lists the bound UDP
            // ports.
            out.emplace_back(member, CMdMessage::LoginAnswer(ok ? 0 : 1, m_udpPortList.data(),
                                                             static_cast<int>(m_udpPortList.size())));
            if (!ok)
                break;
            // A member that logs in again replaces its stale connection.
            if (MemberPtr old = FindLocked(msg.wMediaID); old && old != member) {
                // The old connection is taken out of lookups before it is shut down; its own
                // session still runs DropMember on it.
                old->bLoggedIn = false;
                old->conn->Shutdown();
            }
            member->wMediaID = msg.wMediaID;
            member->bLoggedIn = true;
            sockaddr_in peer{};
            socklen_t peerLength = sizeof peer;
            // The TCP peer's address is kept, so later UDP probes naming this media id must come
            // from the same host.
            if (getpeername(member->conn->Fd(), reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
                member->peerAddr = peer.sin_addr.s_addr;
            // A sender that logs in while subscribers already wait is told at once to start
            // sending.
            if (HasSubscribersLocked(msg.wMediaID, true))
                out.emplace_back(member, CMdMessage::AnswerWithID(RESPONSE_MD_START_SEND_VIDEO, 0, msg.wMediaID));
            if (HasSubscribersLocked(msg.wMediaID, false))
                out.emplace_back(member, CMdMessage::Answer(RESPONSE_MD_START_SEND_AUDIO, 0));
            break;
        }
        case REQUEST_MD_START_RECV_VIDEO:
        case REQUEST_MD_START_RECV_AUDIO: {
            bool video = msg.wCmdID == REQUEST_MD_START_RECV_VIDEO;
            WORD answer = video ? RESPONSE_MD_START_RECV_VIDEO : RESPONSE_MD_START_RECV_AUDIO;
            // With m_bConfirmRecv false, the request is answered with result 1 and no subscription
            // is recorded.
            if (!m_bConfirmRecv) {
                out.emplace_back(member, CMdMessage::AnswerWithID(answer, 1, msg.wMediaID));
                break;
            }
            // first is computed before inserting. If two members ask for video 5, only the first
            // sends start-send-video to member 5. A repeated emplace keeps the existing pause
            // state.
            bool first = !HasSubscribersLocked(msg.wMediaID, video);
            if (video)
                member->videoSubs.emplace(msg.wMediaID, false);
            else
                member->audioSubs.insert(msg.wMediaID);
            out.emplace_back(member, CMdMessage::AnswerWithID(answer, 0, msg.wMediaID));
            if (first) {
                if (MemberPtr sender = FindLocked(msg.wMediaID))
                    out.emplace_back(sender,
                                     video ? CMdMessage::AnswerWithID(RESPONSE_MD_START_SEND_VIDEO, 0, msg.wMediaID)
                                           : CMdMessage::Answer(RESPONSE_MD_START_SEND_AUDIO, 0));
            }
            break;
        }
        case REQUEST_MD_STOP_RECV_VIDEO:
        case REQUEST_MD_STOP_RECV_AUDIO: {
            bool video = msg.wCmdID == REQUEST_MD_STOP_RECV_VIDEO;
            // Nothing was erased if the member was not subscribed, so no stop notice is sent.
            size_t removed = video ? member->videoSubs.erase(msg.wMediaID) : member->audioSubs.erase(msg.wMediaID);
            if (removed && !HasSubscribersLocked(msg.wMediaID, video)) {
                if (MemberPtr sender = FindLocked(msg.wMediaID))
                    out.emplace_back(sender, CMdMessage::Answer(
                                                 video ? RESPONSE_MD_STOP_SEND_VIDEO : RESPONSE_MD_STOP_SEND_AUDIO, 0));
            }
            break;
        }
        case REQUEST_MD_CHANGE_VIDEO_SIZE:
            if (MemberPtr sender = FindLocked(msg.wMediaID))
                out.emplace_back(sender,
                                 CMdMessage::ChangeVideoSizeNotify(msg.wMediaID, msg.wOldHeight, msg.wSizeType));
            break;
        case REQUEST_MD_PAUSE_RECV_VIDEO:
            // A nonzero flag pauses the subscription and zero resumes it; an id the member has not
            // subscribed to is ignored.
            if (auto it = member->videoSubs.find(msg.wMediaID); it != member->videoSubs.end())
                it->second = msg.bFlag != 0;
            break;
        case REQUEST_MD_ACTIVE:
            if (m_bAnswerActive)
                out.emplace_back(member, CMdMessage::Answer(RESPONSE_MD_ACTIVE, 0));
            break;
        // From now on, Deliver sends this member's packets as TCP relay messages instead of UDP.
        case REQUEST_MD_TCP_RELAY: member->bRelay = msg.bFlag != 0; break;
        default: break;
        }
    }
    for (const auto& [to, message] : out)
        SendTo(to, message);
}

void CAVServer::UdpLoop()
{
    std::vector<pollfd> fds;
    for (int fd : m_udpSockets)
        fds.push_back({fd, POLLIN, 0});
    BYTE buffer[kUdpBuffer];
    while (!m_bStop) {
        // The 50 ms timeout lets the loop recheck m_bStop; timeouts and errors both just loop.
        if (poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            // While m_bUdpSilent is set, datagrams are still read but dropped, so probes go
            // unanswered.
            if (n > 0 && !m_bUdpSilent)
                HandleUdp(static_cast<int>(i), from, buffer, static_cast<int>(n));
        }
    }
}

void CAVServer::HandleUdp(int socketIndex, const sockaddr_in& from, const BYTE* data, int length)
{
    // Every packet needs at least a type byte and a 2-byte media id.
    if (length < 3)
        return;
    MemberPtr member;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (data[0] == kPacketActive) {
            member = FindLocked(Word(data + 1));
            // Only the member's own host may name its media id.
            if (member && member->peerAddr != from.sin_addr.s_addr)
                member = nullptr;
            // The client links on the first port that answers its probe round; later
            // probes of the same round must not move the member to another socket.
            bool sameClient = member && member->bHasUdp && member->udpAddr.sin_addr.s_addr == from.sin_addr.s_addr &&
                              member->udpAddr.sin_port == from.sin_port;
            if (member && !sameClient) {
                member->bHasUdp = true;
                member->udpAddr = from;
                member->udpSocket = socketIndex;
            }
        } else {
            // Other packets find their sender by the source address and port a probe linked; the
            // last matching member wins.
            for (const auto& m : m_members)
                if (m->bLoggedIn && m->bHasUdp && m->udpAddr.sin_addr.s_addr == from.sin_addr.s_addr &&
                    m->udpAddr.sin_port == from.sin_port)
                    member = m;
        }
    }
    // Every packet of 3 or more bytes is recorded, even from an unknown sender, as kUdpEventBase
    // plus its type byte.
    Record(member, static_cast<WORD>(kUdpEventBase + data[0]), Word(data + 1), 0, 0);
    if (data[0] == kPacketActive) {
        // The probe's type and id are echoed from the socket it arrived on, so the client learns
        // which port answered.
        BYTE answer[3] = {kPacketActive, data[1], data[2]};
        sendto(m_udpSockets[socketIndex], answer, sizeof answer, 0, reinterpret_cast<const sockaddr*>(&from),
               sizeof from);
        return;
    }
    if (member)
        Route(member, data, length);
}

void CAVServer::Route(const MemberPtr& from, const BYTE* packet, int length)
{
    if (!packet || length < 3)
        return;
    std::vector<MemberPtr> targets;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A member already dropped or replaced routes nothing.
        if (!from->bLoggedIn)
            return;
        WORD id = Word(packet + 1);
        if (packet[0] == kPacketVideo || packet[0] == kPacketAudio) {
            // A member sends only its own media.
            if (id != from->wMediaID)
                return;
            for (const auto& m : m_members) {
                if (m == from || !m->bLoggedIn)
                    continue;
                if (packet[0] == kPacketVideo) {
                    auto it = m->videoSubs.find(id);
                    // Paused video subscribers are skipped; audio subscriptions have no pause.
                    if (it != m->videoSubs.end() && !it->second)
                        targets.push_back(m);
                } else if (m->audioSubs.count(id)) {
                    targets.push_back(m);
                }
            }
            // Loss applies only when someone would receive the packet. With m_nAudioLoss 30, draws
            // 0 to 29 out of 0 to 99 drop the packet, about 30%.
            if (packet[0] == kPacketAudio && m_nAudioLoss > 0 && !targets.empty() &&
                static_cast<int>(m_lossRandom() % 100) < m_nAudioLoss) {
                ++m_nDroppedAudio;
                return;
            }
        } else if (packet[0] == kPacketAudioReport && length >= 5 && Word(packet + 3) == from->wMediaID) {
            if (MemberPtr owner = FindLocked(id))
                targets.push_back(owner);
        }
    }
    for (const auto& to : targets)
        Deliver(to, packet, length);
}

void CAVServer::Deliver(const MemberPtr& to, const BYTE* packet, int length)
{
    // The member's routing fields are copied under the lock, then sent without holding it.
    bool relay, udp;
    sockaddr_in addr;
    int socketIndex;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        relay = to->bRelay;
        udp = to->bHasUdp;
        addr = to->udpAddr;
        socketIndex = to->udpSocket;
    }
    // Counted before it is sent: whoever has received a packet sees it counted.
    if (relay) {
        auto message = CMdMessage::Relay(packet, length);
        // If Relay builds no message, nothing is sent or counted.
        if (message.empty())
            return;
        ++m_nForwardedTcp;
        SendTo(to, message);
    } else if (udp && !m_bUdpSilent) {
        ++m_nForwardedUdp;
        sendto(m_udpSockets[socketIndex], packet, length, 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }
}
