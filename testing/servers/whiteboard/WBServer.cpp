#include "testing/servers/whiteboard/WBServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/TraceLog.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/SendQueue.h"
#include "whiteboard/WBBytes.h"
#include "whiteboard/WBProtocol.h"

using namespace wbproto;
using qv::wb::ByteReader;
using qv::wb::ByteWriter;

struct CWBServer::Session {
    explicit Session(int fd) : conn(fd), queue(conn) {}
    qtcpc::FramedConnection conn;
    CSendQueue queue;  // after conn: ends its thread before conn closes
    std::thread thread;
    bool loggedIn = false;
    DWORD meetingId = 0;
    DWORD userId = 0;
    std::vector<Bytes> received;
    bool done = false;
};

CWBServer::CWBServer() : CWBServer(Config{}) {}

CWBServer::CWBServer(Config config) : m_config(std::move(config)) {}

CWBServer::~CWBServer() { Stop(); }

bool CWBServer::Start(WORD port)
{
    m_stopping = false;
    m_listener = std::make_unique<qtcpc::Listener>();
    if (!m_listener->Listen("127.0.0.1", port)) return false;
    m_port = m_listener->Port();
    m_acceptStop = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CWBServer::PauseListening()
{
    m_acceptStop = true;
    if (m_listener) m_listener->Close();
    if (m_acceptThread.joinable()) m_acceptThread.join();
    m_listener.reset();
}

bool CWBServer::ResumeListening()
{
    if (m_acceptThread.joinable()) return true;
    m_listener = std::make_unique<qtcpc::Listener>();
    if (!m_listener->Listen("127.0.0.1", m_port)) return false;
    m_acceptStop = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CWBServer::Stop()
{
    m_stopping = true;
    PauseListening();
    std::vector<SessionPtr> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sessions = m_sessions;
        for (auto& s : sessions) s->conn.Shutdown();
    }
    for (auto& s : sessions) {
        if (s->thread.joinable()) s->thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.clear();
}

void CWBServer::AcceptLoop()
{
    while (!m_acceptStop && !m_stopping) {
        const int fd = m_listener->Accept(200);
        if (fd < 0) continue;
        auto session = std::make_shared<Session>(fd);
        std::vector<SessionPtr> ended;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Sessions whose thread has finished give their place back.
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if ((*it)->done) {
                auto& kept = m_archive[(*it)->userId];
                kept.insert(kept.end(), (*it)->received.begin(), (*it)->received.end());
                ended.push_back(*it);
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& old : ended) {
            if (old->thread.joinable()) old->thread.join();
        }
        m_sessions.push_back(session);
        session->thread = std::thread([this, session] { SessionLoop(session); });
    }
}

void CWBServer::SessionLoop(SessionPtr session)
{
    Bytes buffer(kPeerBuffer);
    for (;;) {
        const int n = session->conn.Recv(buffer.data(), static_cast<int>(buffer.size()), 200);
        if (n == 0) {
            if (m_stopping) break;
            continue;
        }
        if (n < 0) break;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Bytes message(buffer.begin(), buffer.begin() + n);
            session->received.push_back(message);
            Handle(session, message);
        }
        m_changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        session->done = true;
        session->loggedIn = false;
    }
    m_changed.notify_all();
}

void CWBServer::Reply(const SessionPtr& session, WORD cmd, WORD result, const Bytes& payload)
{
    session->queue.Push(MakeMessage(cmd, result, payload.data(), payload.size()));
}

void CWBServer::NewKey(BYTE* key)
{
    ++m_keyCounter;
    std::memset(key, 0, 16);
    std::memcpy(key, "WBKEY", 5);
    for (int i = 0; i < 4; ++i) key[15 - i] = static_cast<BYTE>(m_keyCounter >> (8 * i));
}

CWBServer::FolderItem* CWBServer::FindItem(const BYTE* key)
{
    for (auto& item : m_folder) {
        if (std::memcmp(item.key, key, 16) == 0) return &item;
    }
    return nullptr;
}

void CWBServer::SendList(const SessionPtr& session)
{
    Bytes block;
    ByteWriter w(block);
    for (const auto& item : m_folder) {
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
    const std::size_t chunk = std::max<std::size_t>(1, std::min<std::size_t>(m_config.listChunk, 65000));
    std::size_t pos = 0;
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

void CWBServer::Handle(const SessionPtr& session, const Bytes& message)
{
    Head head;
    if (!ParseHead(message.data(), message.size(), &head)) {
        g_TraceLog.Write("wbserver: message of %zu bytes dropped\n", message.size());
        return;
    }
    ByteReader in(message.data() + kHeadSize, head.dataLen);
    switch (head.cmd) {
    case CMD_CTOS_LOGININ: {
        const DWORD meeting = in.U32();
        const DWORD user = in.U32();
        if (!in.Ok()) return;
        const auto refused = m_loginResults.find(user);
        if (refused != m_loginResults.end() && refused->second) {
            Reply(session, CMD_STOC_LOGININ, refused->second, {});
            return;
        }
        session->loggedIn = true;
        session->meetingId = meeting;
        session->userId = user;
        Reply(session, CMD_STOC_LOGININ, 0, {});
        // The meeting's board so far, so a member who (re)joins catches up.
        for (const auto& block : m_history[meeting]) {
            session->queue.Push(MakeMessage(CMD_STOC_WBDATA, 0, block.data(), block.size()));
        }
        return;
    }
    case CMD_CTOS_ACTIVE: Reply(session, CMD_STOC_ACTIVE, 0, {}); return;
    case CMD_CTOS_WBDATA: {
        const WORD n = in.U16();
        const BYTE* records = in.Bytes(n);
        if (!records || !session->loggedIn || n > kMaxRecordBlock) return;
        Bytes payload(message.begin() + kHeadSize, message.begin() + kHeadSize + 2 + n);
        for (const auto& other : m_sessions) {
            if (other != session && other->loggedIn && other->meetingId == session->meetingId) {
                other->queue.Push(MakeMessage(CMD_STOC_WBDATA, 0, payload.data(), payload.size()));
            }
        }
        auto& bytes = m_historyBytes[session->meetingId];
        if (bytes + payload.size() <= m_config.historyLimit) {
            bytes += payload.size();
            m_history[session->meetingId].push_back(std::move(payload));
        } else {
            g_TraceLog.Write("wbserver: meeting %u history full, block not kept\n", session->meetingId);
        }
        return;
    }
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
        if (!name) return;
        Bytes payload;
        ByteWriter w(payload);
        w.U16(upload);
        if (m_config.refuseUploads) {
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
        w.Bytes(doc.key, 16);
        w.U32(doc.password);
        w.U8(static_cast<BYTE>(doc.serverList.size()));
        w.Text(doc.serverList);
        if (!copy) m_folder.push_back(doc);
        Reply(session, CMD_STOC_SENDFILE_RESULT, 0, payload);
        return;
    }
    case CMD_CTOS_SENDFILE_RESULT: return;
    case CMD_CTOS_DOC_RENAME: {
        const BYTE* key = in.Bytes(16);
        const BYTE n = in.U8();
        const BYTE* name = in.Bytes(n);
        FolderItem* item = key && name ? FindItem(key) : nullptr;
        if (!item) return Reply(session, CMD_STOC_DOC_RENAME_RESULT, 1, {});
        item->name.assign(reinterpret_cast<const char*>(name), n);
        Bytes payload(key, key + 16);
        ByteWriter(payload).U8(n);
        payload.insert(payload.end(), name, name + n);
        return Reply(session, CMD_STOC_DOC_RENAME_RESULT, 0, payload);
    }
    case CMD_CTOS_DOC_DELETE: {
        const BYTE* key = in.Bytes(16);
        if (!key || !FindItem(key)) return Reply(session, CMD_STOC_DOC_DELETE_RESULT, 1, {});
        // The item and everything below it.
        std::vector<Bytes> doomed{Bytes(key, key + 16)};
        for (std::size_t i = 0; i < doomed.size(); ++i) {
            for (const auto& item : m_folder) {
                if (std::memcmp(item.parent, doomed[i].data(), 16) == 0) doomed.emplace_back(item.key, item.key + 16);
            }
        }
        m_folder.erase(std::remove_if(m_folder.begin(), m_folder.end(),
                                      [&](const FolderItem& item) {
                                          for (const auto& d : doomed) {
                                              if (std::memcmp(item.key, d.data(), 16) == 0) return true;
                                          }
                                          return false;
                                      }),
                       m_folder.end());
        return Reply(session, CMD_STOC_DOC_DELETE_RESULT, 0, Bytes(key, key + 16));
    }
    case CMD_CTOS_DOC_MOVE: {
        const BYTE* keys = in.Bytes(48);
        FolderItem* item = keys ? FindItem(keys) : nullptr;
        if (!item) return Reply(session, CMD_STOC_DOC_MOVE_RESULT, 1, {});
        std::memcpy(item->parent, keys + 32, 16);
        return Reply(session, CMD_STOC_DOC_MOVE_RESULT, 0, Bytes(keys, keys + 48));
    }
    case CMD_CTOS_DOC_NEWFOLDER: {
        const BYTE* parent = in.Bytes(16);
        const BYTE n = in.U8();
        const BYTE* name = in.Bytes(n);
        if (!parent || !name) return Reply(session, CMD_STOC_DOC_NEWFOLDER_RESULT, 1, {});
        FolderItem folder;
        NewKey(folder.key);
        std::memcpy(folder.parent, parent, 16);
        folder.name.assign(reinterpret_cast<const char*>(name), n);
        m_folder.push_back(folder);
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

void CWBServer::SetLoginResult(DWORD userId, WORD result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loginResults[userId] = result;
}

void CWBServer::DropUser(DWORD userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& s : m_sessions) {
        if (s->userId == userId && !s->done) s->conn.Shutdown();
    }
}

bool CWBServer::SendRawToUser(DWORD userId, const Bytes& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& s : m_sessions) {
        if (s->userId == userId && s->loggedIn) return s->queue.Push(message);
    }
    return false;
}

void CWBServer::AddFolderItem(const FolderItem& item)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folder.push_back(item);
}

std::vector<CWBServer::FolderItem> CWBServer::Folder()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folder;
}

int CWBServer::ConnectionCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_sessions.size());
}

std::size_t CWBServer::MembersOf(DWORD meetingId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::count_if(m_sessions.begin(), m_sessions.end(),
                         [&](const SessionPtr& s) { return s->loggedIn && s->meetingId == meetingId; });
}

std::vector<CWBServer::Bytes> CWBServer::ReceivedFrom(DWORD userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Bytes> out = m_archive[userId];
    for (auto& s : m_sessions) {
        if (s->userId == userId) out.insert(out.end(), s->received.begin(), s->received.end());
    }
    return out;
}

bool CWBServer::WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}
