/*
 * A loopback whiteboard server for tests. It accepts framed TCP connections and runs one session
 * loop per connection; that loop reads messages and hands each to Handle under the single server
 * mutex. Logged-in members of a meeting have whiteboard blocks relayed to one another, and the
 * blocks are kept as bounded meeting history that is replayed on each login. Each meeting also has
 * a capped folder tree of documents and folders, listed parents first in chunks. Test hooks shape
 * logins, drop users, inject messages, seed folders, read what was received, and wait on
 * m_changed, which is notified after every handled message and every session end.
 */
#include "testing/servers/whiteboard/WBServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "common/TraceLog.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/SendQueue.h"
#include "whiteboard/WBBytes.h"
#include "whiteboard/WBProtocol.h"
#include "testing/servers/common/WaitForChange.h"

using namespace wbproto;
using qv::wb::ByteReader;
using qv::wb::ByteWriter;

namespace {

// Copies out.size() bytes from key, so the caller must supply at least that many; the folder code
// passes 16-byte keys so they can be used in maps and sets.
CWBServer::Key KeyOf(const BYTE* key)
{
    CWBServer::Key out;
    std::memcpy(out.data(), key, out.size());
    return out;
}

// What the record of received messages keeps, for tests: per session and over the ended
// sessions of all users. A server left running forgets the rest.
constexpr std::size_t kKeptReceived = 4u << 20;
// 4u << 20 is 4 MiB per live session; the 16 MiB archive is shared by every user's ended sessions,
// and once it is full, later messages are dropped rather than older ones.
constexpr std::size_t kKeptArchive = 16u << 20;
// What keeping one record block costs beyond its bytes, so that a flood of tiny blocks
// meets the history's bound as soon as one of big blocks.
constexpr std::size_t kBlockUpkeep = 64;

// The open connection of a session: gone once the session ends, so an ended session holds
// no descriptor or thread.
struct Link {
    // The queue holds a meeting's whole history for a member who joins late.
    Link(int fd, std::size_t queueLimit) : conn(fd), queue(conn, queueLimit) {}
    qtcpc::FramedConnection conn;
    CSendQueue queue;  // after conn: ends its thread before conn closes
};

}  // namespace

// Shared by pointer between m_sessions and the session's own loop, so it stays alive after being
// erased from the list until that loop returns.
struct CWBServer::Session {
    // Set when accepted; reset by the session's own thread when it ends. Used under the
    // server's lock.
    std::unique_ptr<Link> link;
    // Gates Handle and the recording of received messages; cleared when the loop ends.
    bool loggedIn = false;
    // Both ids stay zero until a successful login sets them.
    DWORD meetingId = 0;
    DWORD userId = 0;
    bool refusingFolderItems = false;  // the last new item was refused (logged once)
    // Messages received since login, in order, with receivedBytes as their total, capped at
    // kKeptReceived; moved to m_archive when the session ends.
    std::vector<Bytes> received;
    std::size_t receivedBytes = 0;
};

CWBServer::CWBServer() : CWBServer(Config{}) {}

// A null clock selects the default clock. m_logins is built from m_clock and m_config, so it
// relies on those members being declared ahead of it.
CWBServer::CWBServer(Config config, qv::IClock* clock)
    : m_config(std::move(config)),
      m_clock(clock != nullptr ? *clock : qv::DefaultClock()),
      m_acceptor([](const char* line, bool) { g_TraceLog.Write("wbserver: %s\n", line); }),
      m_logins(m_clock, m_config.loginWaitMs, m_config.maxWaitingLogins)
{}

// Stops and joins every session before the members those sessions use are destroyed.
CWBServer::~CWBServer()
{
    Stop();
}

// Clearing m_stopping lets a server be started again after Stop, and clearing m_listening forces
// ResumeListening to bind anew.
bool CWBServer::Start(WORD port)
{
    m_stopping = false;
    m_port = port;
    m_listening = false;
    return ResumeListening();
}

// Only new connections stop; sessions already accepted keep running. The listener is closed before
// the acceptor is told to stop.
void CWBServer::PauseListening()
{
    if (m_listener)
        m_listener->Close();
    m_acceptor.StopAccepting();
    m_listener.reset();
    m_listening = false;
}

// Does nothing if already listening. On a failed bind, nothing changes and false is returned.
// m_port is replaced by the listener's reported port, so a later resume binds that same port.
bool CWBServer::ResumeListening()
{
    if (m_listening)
        return true;
    auto listener = std::make_unique<qtcpc::Listener>();
    if (!listener->Listen("127.0.0.1", m_port))
        return false;
    m_listener = std::move(listener);
    m_port = m_listener->Port();
    m_listening = true;
    m_acceptor.Start(*m_listener, [this](int fd) { return Accepted(fd); });
    return true;
}

// Order matters. The flag makes idle loops exit at their next 200 ms receive timeout, and the
// shutdown wakes loops blocked in Recv.
void CWBServer::Stop()
{
    m_stopping = true;
    PauseListening();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& s : m_sessions)
            if (s->link)
                s->link->conn.Shutdown();
    }
    // Joined without the lock, because each ending SessionLoop takes m_mutex to remove itself;
    // holding the lock here would block those loops.
    m_acceptor.JoinSessions();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.clear();
}

std::function<void()> CWBServer::Accepted(int fd)
{
    auto session = std::make_shared<Session>();
    // The queue limit adds historyLimit to the default, so replaying a full meeting history at
    // login fits in the queue.
    session->link = std::make_unique<Link>(fd, m_config.historyLimit + CSendQueue::kDefaultLimit);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The one crowded out has its connection ended; its thread lets it go.
    if (const void* crowdedOut = m_logins.Add(session.get())) {
        for (auto& s : m_sessions)
            if (s.get() == crowdedOut && s->link)
                s->link->conn.Shutdown();
    }
    m_sessions.push_back(session);
    // The returned task owns a shared pointer to the session, keeping it alive for the loop.
    return [this, session] { SessionLoop(session); };
}

// Caller holds m_mutex. Messages are appended in order until one would pass kKeptArchive; that one
// and the rest are dropped. For example, with 100 bytes of room left, a 50-byte message is kept
// and a following 80-byte one ends the copy.
void CWBServer::ArchiveReceived(Session& session)
{
    auto& kept = m_archive[session.userId];
    for (auto& message : session.received) {
        if (m_archiveBytes + message.size() > kKeptArchive)
            break;
        m_archiveBytes += message.size();
        kept.push_back(std::move(message));
    }
    session.received = {};
    session.receivedBytes = 0;
}

// Each Recv waits up to 200 ms. A result of 0 is treated as a timeout: the loop checks for a stop
// or an expired login and tries again. A negative result ends the session, and a positive one is
// the length of one message.
void CWBServer::SessionLoop(SessionPtr session)
{
    // This reference stays valid because only this loop resets session->link, and only after
    // leaving the loop.
    qtcpc::FramedConnection& conn = session->link->conn;
    Bytes buffer(kPeerBuffer);
    for (;;) {
        const int n = conn.Recv(buffer.data(), static_cast<int>(buffer.size()), 200);
        if (n == 0) {
            if (m_stopping)
                break;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_logins.Expired(session.get()))
                break;
            continue;
        }
        if (n < 0)
            break;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Bytes message(buffer.begin(), buffer.begin() + n);
            Handle(session, message);
            // Kept from the login on: a connection that never logs in keeps nothing.
            if (session->loggedIn && session->receivedBytes + message.size() <= kKeptReceived) {
                session->receivedBytes += message.size();
                session->received.push_back(std::move(message));
            }
        }
        m_changed.notify_all();
    }
    // The Link is taken out under the lock but destroyed after it is released, so ending its queue
    // and closing the descriptor happen without holding m_mutex.
    std::unique_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        session->loggedIn = false;
        link = std::move(session->link);
        m_logins.Remove(session.get());
        // Let go now, not when the next connection comes; what it received stays for tests.
        ArchiveReceived(*session);
        // Erasing from the list leaves the session alive through this loop's own pointer.
        std::erase(m_sessions, session);
    }
    link.reset();  // closes the descriptor
    m_changed.notify_all();
}

// Returns false for a session whose link is already gone, or when the queue refuses the message. A
// refusal means the peer has stopped reading past the limit, so the connection is shut down and
// its loop ends.
bool CWBServer::Send(const SessionPtr& session, Bytes message)
{
    if (!session->link)
        return false;
    if (session->link->queue.Push(std::move(message)))
        return true;
    g_TraceLog.Write("wbserver: user %u stopped reading, %zu bytes waiting: connection dropped\n", session->userId,
                     session->link->queue.Waiting());
    session->link->conn.Shutdown();  // its session ends
    return false;
}

void CWBServer::Keep(DWORD meetingId, Bytes block)
{
    // Each block costs its size plus kBlockUpkeep against both the meeting's cap and the total
    // cap. With historyLimit 1000 and 900 already used, a 50-byte block costs 114 and is refused.
    // Nothing older is evicted to make room.
    const std::size_t cost = block.size() + kBlockUpkeep;
    auto& bytes = m_historyBytes[meetingId];
    if (bytes + cost > m_config.historyLimit || m_historyTotal + cost > m_config.historyTotal) {
        g_TraceLog.Write("wbserver: meeting %u history full, block not kept\n", meetingId);
        return;
    }
    bytes += cost;
    m_historyTotal += cost;
    m_history[meetingId].push_back(std::move(block));
}

void CWBServer::Reply(const SessionPtr& session, WORD cmd, WORD result, const Bytes& payload)
{
    // The send result is ignored; a failure has already ended the connection.
    Send(session, MakeMessage(cmd, result, payload.data(), payload.size()));
}

// The key is the five-byte tag, then zeros, then the low 32 bits of the counter big-endian in
// bytes 12 to 15; counter 258, for example, ends in 00 00 01 02.
void CWBServer::NewKey(BYTE* key)
{
    ++m_keyCounter;
    std::memset(key, 0, 16);
    std::memcpy(key, "WBKEY", 5);
    for (int i = 0; i < 4; ++i)
        key[15 - i] = static_cast<BYTE>(m_keyCounter >> (8 * i));
}

std::vector<CWBServer::FolderItem>& CWBServer::FolderOf(const SessionPtr& session)
{
    // Creates an empty folder for the meeting on first use.
    return m_folders[session->meetingId];
}

CWBServer::FolderItem* CWBServer::FindItem(std::vector<FolderItem>& folder, const BYTE* key)
{
    // Linear search; returns the first item whose 16-byte key matches.
    for (auto& item : folder) {
        if (std::memcmp(item.key, key, 16) == 0)
            return &item;
    }
    return nullptr;
}

bool CWBServer::IsFolderOrTop(std::vector<FolderItem>& folder, const BYTE* key)
{
    // An all-zero key stands for the top, which has no item of its own; any other key counts only
    // if it names a kind-1 item.
    static const BYTE kTop[16] = {};
    if (std::memcmp(key, kTop, 16) == 0)
        return true;
    const FolderItem* item = FindItem(folder, key);
    return item != nullptr && item->kind == 1;
}

// Walks parent links upward from key, itself included, and is true if any step equals ancestor.
// The walk is limited to folder.size()+1 steps; an unknown key ends it at once.
bool CWBServer::IsWithin(std::vector<FolderItem>& folder, const BYTE* key, const BYTE* ancestor)
{
    std::map<Key, const FolderItem*> byKey;
    for (const auto& item : folder)
        byKey.emplace(KeyOf(item.key), &item);
    // A chain longer than the list has met a cycle.
    auto it = byKey.find(KeyOf(key));
    for (std::size_t steps = 0; it != byKey.end() && steps <= folder.size(); ++steps) {
        if (std::memcmp(it->second->key, ancestor, 16) == 0)
            return true;
        it = byKey.find(KeyOf(it->second->parent));
    }
    return false;
}

// Breadth first from key. The result starts with key itself, even if no item has it, followed by
// every item below it, each listed once.
std::vector<CWBServer::Bytes> CWBServer::Subtree(std::vector<FolderItem>& folder, const BYTE* key)
{
    std::multimap<Key, const FolderItem*> children;
    for (const auto& item : folder)
        children.emplace(KeyOf(item.parent), &item);
    // Each once, so a cycle ends the walk.
    std::set<Key> seen{KeyOf(key)};
    std::vector<Bytes> keys{Bytes(key, key + 16)};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto [from, to] = children.equal_range(KeyOf(keys[i].data()));
        for (auto child = from; child != to; ++child) {
            if (seen.insert(KeyOf(child->second->key)).second)
                keys.emplace_back(child->second->key, child->second->key + 16);
        }
    }
    return keys;
}

bool CWBServer::MayAddFolderItem(const SessionPtr& session)
{
    const std::size_t inFolder = FolderOf(session).size();
    // operator[] leaves a zero count for a user who has no items yet.
    const std::size_t his = m_itemsOf[session->userId];
    // Refuses once any of the three caps is reached. Only the first refusal in a run is logged;
    // the next success clears the flag.
    if (his >= m_config.folderItemsPerMember || inFolder >= m_config.folderItemsPerMeeting ||
        m_folderItems >= m_config.folderItemsTotal) {
        if (!session->refusingFolderItems) {
            g_TraceLog.Write(
                "wbserver: user %u: new folder items refused (%zu his, %zu in meeting %u's folder, %zu "
                "in all)\n",
                session->userId, his, inFolder, session->meetingId, m_folderItems);
        }
        session->refusingFolderItems = true;
        return false;
    }
    session->refusingFolderItems = false;
    return true;
}

void CWBServer::AddToFolder(const SessionPtr& session, FolderItem item)
{
    // The owner is always the session's user, which later governs who may report the upload's end.
    item.owner = session->userId;
    PutInFolder(session->meetingId, std::move(item));
}

// Counts the item per owner and in total, without checking caps; AddFolderItem relies on that to
// seed folders beyond the limits.
void CWBServer::PutInFolder(DWORD meetingId, FolderItem item)
{
    ++m_itemsOf[item.owner];
    ++m_folderItems;
    m_folders[meetingId].push_back(std::move(item));
}

// Removes every item whose key is listed and keeps the counters in step, dropping an owner's entry
// when it reaches zero. Returns how many were removed; keys absent from the folder are ignored.
std::size_t CWBServer::RemoveItems(std::vector<FolderItem>& folder, const std::vector<Bytes>& keys)
{
    std::set<Key> doomed;
    for (const auto& key : keys)
        doomed.insert(KeyOf(key.data()));
    return std::erase_if(folder, [&](const FolderItem& item) {
        const bool listed = doomed.count(KeyOf(item.key)) != 0;
        if (listed) {
            --m_folderItems;
            const auto owner = m_itemsOf.find(item.owner);
            if (owner != m_itemsOf.end() && --owner->second == 0)
                m_itemsOf.erase(owner);
        }
        return listed;
    });
}

std::vector<const CWBServer::FolderItem*> CWBServer::ParentsFirst(const std::vector<FolderItem>& folder)
{
    // A member's tree takes an item under one it has met, and a move can put a folder under
    // one made after it: depth first from the top, each folder's items follow it in the
    // order they were made.
    std::multimap<Key, const FolderItem*> children;
    for (const auto& item : folder)
        children.emplace(KeyOf(item.parent), &item);
    std::vector<const FolderItem*> out;
    out.reserve(folder.size());
    std::set<const FolderItem*> listed;
    // Depth first with an explicit stack. Each parent's children are pushed in reverse, so the
    // first-made child is popped first. The listed set stops revisits, which also ends cycles.
    const auto below = [&](const Key& key) {
        std::vector<const FolderItem*> stack;
        const auto push = [&](const Key& parent) {
            const auto [from, to] = children.equal_range(parent);
            for (auto it = std::make_reverse_iterator(to); it != std::make_reverse_iterator(from); ++it)
                if (!listed.count(it->second))
                    stack.push_back(it->second);
        };
        push(key);
        while (!stack.empty()) {
            const FolderItem* item = stack.back();
            stack.pop_back();
            if (!listed.insert(item).second)
                continue;
            out.push_back(item);
            push(KeyOf(item->key));
        }
    };
    // Key{} matches items whose parent bytes are all zero, the top as IsFolderOrTop treats it.
    below(Key{});
    // What no walk from the top reaches (a parent gone, a cycle kept from before) is listed
    // all the same, after the rest, each with what it holds.
    for (const auto& item : folder) {
        if (listed.insert(&item).second) {
            out.push_back(&item);
            below(KeyOf(item.key));
        }
    }
    return out;
}

void CWBServer::SendList(const SessionPtr& session)
{
    Bytes block;
    ByteWriter w(block);
    // Each entry holds key, kind, pages, a zero word, parent, a zero byte, width, height,
    // password, name and server-list lengths, then both texts.
    for (const FolderItem* listed : ParentsFirst(FolderOf(session))) {
        const FolderItem& item = *listed;
        w.Bytes(item.key, 16);
        w.U8(item.kind);
        w.U16(item.pages);
        w.U16(0);
        w.Bytes(item.parent, 16);
        w.U8(0);
        w.U16(item.width);
        w.U16(item.height);
        w.U32(item.password);
        w.U8(static_cast<BYTE>(item.name.size()));
        w.U8(static_cast<BYTE>(item.serverList.size()));
        w.Text(item.name);
        w.Text(item.serverList);
    }
    // The chunk size is clamped to between 1 and 65000 so its length fits the U16. A 150000-byte
    // list goes out as three replies at offsets 0, 65000 and 130000, with lengths 65000, 65000 and
    // 20000.
    const std::size_t chunk = std::max<std::size_t>(1, std::min<std::size_t>(m_config.listChunk, 65000));
    std::size_t pos = 0;
    // do-while, so an empty folder still gets one reply announcing a total of 0.
    do {
        const std::size_t n = std::min(chunk, block.size() - pos);
        Bytes payload;
        ByteWriter p(payload);
        p.U32(static_cast<DWORD>(block.size()));
        p.U32(static_cast<DWORD>(pos));
        p.U16(static_cast<WORD>(n));
        p.Bytes(block.data() + pos, n);
        Reply(session, CMD_STOC_DOC_REFRESHLIST_RESULT, 0, payload);
        pos += n;
    } while (pos < block.size());
}

// Runs under m_mutex from SessionLoop. The reader is limited to the payload length the header
// declares.
void CWBServer::Handle(const SessionPtr& session, const Bytes& message)
{
    Head head;
    if (!ParseHead(message.data(), message.size(), &head)) {
        g_TraceLog.Write("wbserver: message of %zu bytes dropped\n", message.size());
        return;
    }
    ByteReader in(message.data() + kHeadSize, head.dataLen);
    // Before a login nothing is answered, relayed or changed.
    if (!session->loggedIn && head.cmd != CMD_CTOS_LOGININ)
        return;
    switch (head.cmd) {
    // A nonzero result set for the user refuses the login with that code and leaves the session
    // logged out, so it may try again. Success removes the session from the waiting logins.
    case CMD_CTOS_LOGININ: {
        const DWORD meeting = in.U32();
        const DWORD user = in.U32();
        if (!in.Ok())
            return;
        const auto refused = m_loginResults.find(user);
        if (refused != m_loginResults.end() && refused->second) {
            Reply(session, CMD_STOC_LOGININ, refused->second, {});
            return;
        }
        session->loggedIn = true;
        m_logins.Remove(session.get());
        session->meetingId = meeting;
        session->userId = user;
        Reply(session, CMD_STOC_LOGININ, 0, {});
        // The meeting's board so far, so a member who (re)joins catches up.
        for (const auto& block : m_history[meeting]) {
            Send(session, MakeMessage(CMD_STOC_WBDATA, 0, block.data(), block.size()));
        }
        return;
    }
    case CMD_CTOS_ACTIVE: Reply(session, CMD_STOC_ACTIVE, 0, {}); return;
    // The payload is the length prefix plus records, relayed unchanged to the other logged-in
    // members of the same meeting (never echoed to the sender) and then kept as history.
    case CMD_CTOS_WBDATA: {
        const WORD n = in.U16();
        const BYTE* records = in.Bytes(n);
        if (!records || n > kMaxRecordBlock)
            return;
        Bytes payload(message.begin() + kHeadSize, message.begin() + kHeadSize + 2 + n);
        for (const auto& other : m_sessions) {
            if (other != session && other->loggedIn && other->meetingId == session->meetingId) {
                Send(other, MakeMessage(CMD_STOC_WBDATA, 0, payload.data(), payload.size()));
            }
        }
        Keep(session->meetingId, std::move(payload));
        return;
    }
    // Unused fields are read only to advance the reader. A copy still gets a fresh key in its
    // reply but is never put in a folder.
    case CMD_CTOS_SENDFILE: {
        const WORD upload = in.U16();
        in.U32();
        const BYTE* folder = in.Bytes(16);
        in.U8();
        in.U8();
        const WORD width = in.U16();
        const WORD height = in.U16();
        const WORD files = in.U16();
        const BYTE copy = in.U8();
        const BYTE n = in.U8();
        const BYTE* name = in.Bytes(n);
        if (!name)
            return;
        Bytes payload;
        ByteWriter w(payload);
        // Every reply, refused or not, starts with the client's upload id so it can match the
        // answer.
        w.U16(upload);
        // Into the top or a folder of the meeting, as a new folder; a copy goes into none.
        // Keys are a counter, so an upload under a key not made yet would be its own parent.
        const bool placed = copy || (IsFolderOrTop(FolderOf(session), folder) && MayAddFolderItem(session));
        if (m_config.refuseUploads || !placed) {
            Reply(session, CMD_STOC_SENDFILE_RESULT, 1, payload);
            return;
        }
        FolderItem doc;
        NewKey(doc.key);
        doc.kind = 2;
        std::memcpy(doc.parent, folder, 16);
        doc.pages = files;
        doc.width = width;
        doc.height = height;
        doc.password = m_config.filePassword;
        doc.name.assign(reinterpret_cast<const char*>(name), n);
        doc.serverList = m_config.fileServerList.substr(0, 255);
        doc.uploading = true;
        w.Bytes(doc.key, 16);
        w.U32(doc.password);
        w.U8(static_cast<BYTE>(doc.serverList.size()));
        w.Text(doc.serverList);
        if (!copy)
            AddToFolder(session, doc);
        Reply(session, CMD_STOC_SENDFILE_RESULT, 0, payload);
        return;
    }
    case CMD_CTOS_SENDFILE_RESULT: {
        // The uploader reports how his upload ended. One that failed or was cancelled (no
        // file arrived) leaves the folder again, and his tree, which listed it at the start,
        // hears of it as a deletion. Only his own upload still under way: a folder, another
        // member's document or a finished one is not his to take back.
        const BYTE* key = in.Bytes(16);
        const WORD files = in.U16();
        if (!key || !in.Ok())
            return;
        std::vector<FolderItem>& folder = FolderOf(session);
        FolderItem* item = FindItem(folder, key);
        if (!item)
            return;  // a copy for the whiteboard, which no folder keeps, or gone already
        if (!item->uploading || item->owner != session->userId) {
            g_TraceLog.Write(
                "wbserver: user %u: upload result %u for an item that is not his upload under way, "
                "ignored\n",
                session->userId, files);
            return;
        }
        item->uploading = false;
        // A nonzero file count keeps the item as a finished document.
        if (files != 0)
            return;
        RemoveItems(folder, Subtree(folder, key));
        return Reply(session, CMD_STOC_DOC_DELETE_RESULT, 0, Bytes(key, key + 16));
    }
    // Any logged-in member may rename any item of the meeting. The reply echoes key, name length
    // and name, or gives result 1 with no payload.
    case CMD_CTOS_DOC_RENAME: {
        const BYTE* key = in.Bytes(16);
        const BYTE n = in.U8();
        const BYTE* name = in.Bytes(n);
        FolderItem* item = key && name ? FindItem(FolderOf(session), key) : nullptr;
        if (!item)
            return Reply(session, CMD_STOC_DOC_RENAME_RESULT, 1, {});
        item->name.assign(reinterpret_cast<const char*>(name), n);
        Bytes payload(key, key + 16);
        ByteWriter(payload).U8(n);
        payload.insert(payload.end(), name, name + n);
        return Reply(session, CMD_STOC_DOC_RENAME_RESULT, 0, payload);
    }
    // Removes the item and everything below it; any member of the meeting may do so.
    case CMD_CTOS_DOC_DELETE: {
        const BYTE* key = in.Bytes(16);
        std::vector<FolderItem>& folder = FolderOf(session);
        if (!key || !FindItem(folder, key))
            return Reply(session, CMD_STOC_DOC_DELETE_RESULT, 1, {});
        RemoveItems(folder, Subtree(folder, key));
        return Reply(session, CMD_STOC_DOC_DELETE_RESULT, 0, Bytes(key, key + 16));
    }
    case CMD_CTOS_DOC_MOVE: {
        // Item key at bytes 0 to 15 and new parent at 32 to 47; the middle 16 bytes are not read
        // here but are echoed in the reply.
        const BYTE* keys = in.Bytes(48);
        std::vector<FolderItem>& folder = FolderOf(session);
        FolderItem* item = keys ? FindItem(folder, keys) : nullptr;
        // Only into the top or a folder that is not the item or below it.
        if (!item || !IsFolderOrTop(folder, keys + 32) || IsWithin(folder, keys + 32, keys))
            return Reply(session, CMD_STOC_DOC_MOVE_RESULT, 1, {});
        std::memcpy(item->parent, keys + 32, 16);
        return Reply(session, CMD_STOC_DOC_MOVE_RESULT, 0, Bytes(keys, keys + 48));
    }
    case CMD_CTOS_DOC_NEWFOLDER: {
        const BYTE* parent = in.Bytes(16);
        const BYTE n = in.U8();
        const BYTE* name = in.Bytes(n);
        if (!parent || !name || !IsFolderOrTop(FolderOf(session), parent) || !MayAddFolderItem(session))
            return Reply(session, CMD_STOC_DOC_NEWFOLDER_RESULT, 1, {});
        // Only key, parent and name are set here; the remaining fields keep FolderItem's defaults.
        FolderItem folder;
        NewKey(folder.key);
        std::memcpy(folder.parent, parent, 16);
        folder.name.assign(reinterpret_cast<const char*>(name), n);
        AddToFolder(session, folder);
        // The reply carries the new key, the parent, the name length and the name.
        Bytes payload(folder.key, folder.key + 16);
        payload.insert(payload.end(), parent, parent + 16);
        payload.push_back(n);
        payload.insert(payload.end(), name, name + n);
        return Reply(session, CMD_STOC_DOC_NEWFOLDER_RESULT, 0, payload);
    }
    case CMD_CTOS_DOC_REFRESHLIST: SendList(session); return;
    default: g_TraceLog.Write("wbserver: unknown command 0x%04X\n", head.cmd); return;
    }
}

// A nonzero result makes every later login of this user fail with that code; zero lets logins
// succeed again. Sessions already logged in are unaffected.
void CWBServer::SetLoginResult(DWORD userId, WORD result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loginResults[userId] = result;
}

// Only shuts connections down; each session ends and is archived on its own loop.
void CWBServer::DropUser(DWORD userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& s : m_sessions) {
        if (s->userId == userId && s->link)
            s->link->conn.Shutdown();
    }
}

// Sends the message unchanged to the first logged-in session of that user only; returns false if
// there is none or the send fails.
bool CWBServer::SendRawToUser(DWORD userId, const Bytes& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& s : m_sessions) {
        if (s->userId == userId && s->loggedIn)
            return Send(s, message);
    }
    return false;
}

// Seeds a folder directly, bypassing the caps, with the item's owner as given.
void CWBServer::AddFolderItem(DWORD meetingId, const FolderItem& item)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PutInFolder(meetingId, item);
}

// Returns a copy, so callers read it without holding the lock.
std::vector<CWBServer::FolderItem> CWBServer::Folder(DWORD meetingId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_folders.find(meetingId);
    return it == m_folders.end() ? std::vector<FolderItem>() : it->second;
}

int CWBServer::ConnectionCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_sessions.size());
}

// Counts live sessions only; archived messages are not included.
std::size_t CWBServer::KeptReceivedBytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t bytes = 0;
    for (const auto& s : m_sessions)
        bytes += s->receivedBytes;
    return bytes;
}

std::size_t CWBServer::HistoryBlocks(DWORD meetingId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_history.find(meetingId);
    return it == m_history.end() ? 0 : it->second.size();
}

std::size_t CWBServer::MembersOf(DWORD meetingId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::count_if(m_sessions.begin(), m_sessions.end(),
                         [&](const SessionPtr& s) { return s->loggedIn && s->meetingId == meetingId; });
}

// Ended sessions' archived messages come first, then live sessions' in list order. operator[]
// leaves an empty archive entry for an unknown user.
std::vector<CWBServer::Bytes> CWBServer::ReceivedFrom(DWORD userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Bytes> out = m_archive[userId];
    for (auto& s : m_sessions) {
        if (s->userId == userId)
            out.insert(out.end(), s->received.begin(), s->received.end());
    }
    return out;
}

// m_changed is notified after each handled message and each session end, so the predicate is
// checked again at those points until it holds or the timeout passes.
bool CWBServer::WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    return WaitForChange(m_mutex, m_changed, predicate, timeoutMs);
}
