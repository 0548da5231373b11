#include "testing/servers/file/FileServer.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "common/TraceLog.h"

namespace {
constexpr WORD kWrongVersion = 0x9900;
constexpr DWORD kReserveLimit = 512u << 20;
constexpr std::size_t kBatch = 16;  // data messages a write
}  // namespace

CFileServer::CFileServer()
    : m_acceptor([](const char* line, bool recovered) {
          WriteTraceLevel(recovered ? TRACE_LEVEL_IMPORTANT : TRACE_LEVEL_ERROR, "file server: %s\n", line);
      })
{}

CFileServer::~CFileServer()
{
    Stop();
}

bool CFileServer::Start(WORD port)
{
    if (!m_listener.Listen("127.0.0.1", port))
        return false;
    m_stopping = false;
    m_acceptor.Start(m_listener, [this](int fd) { return Accepted(fd); });
    return true;
}

void CFileServer::Stop()
{
    m_stopping = true;
    m_listener.Close();
    m_acceptor.StopAccepting();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_hold = false;
        for (auto& link : m_sessionLinks)
            link->Shutdown();
    }
    m_released.notify_all();
    m_acceptor.JoinSessions();
}

std::function<void()> CFileServer::Accepted(int fd)
{
    auto link = std::make_shared<qtcpc::FramedConnection>(fd);
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_connections;
    m_sessionLinks.push_back(link);
    return [this, link] { Serve(link); };
}

int CFileServer::OpenConnections() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_sessionLinks.size());
}

void CFileServer::Serve(std::shared_ptr<qtcpc::FramedConnection> link)
{
    Session session;
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    if (getpeername(link->Fd(), reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && peer.sin_family == AF_INET)
        session.peer = peer.sin_addr.s_addr;
    std::vector<BYTE> buffer(65536);
    const Sink send = [&link](const std::vector<BYTE>& bytes) {
        return link->Send(bytes.data(), int(bytes.size())) == int(bytes.size());
    };
    const BatchSink sendBatch = [&link](const std::vector<std::vector<BYTE>>& batch) {
        const void* messages[qtcpc::FramedConnection::kMaxBatch];
        int lengths[qtcpc::FramedConnection::kMaxBatch];
        const int count = int(std::min<std::size_t>(batch.size(), qtcpc::FramedConnection::kMaxBatch));
        for (int i = 0; i < count; ++i) {
            messages[i] = batch[std::size_t(i)].data();
            lengths[i] = int(batch[std::size_t(i)].size());
        }
        return count == int(batch.size()) && link->SendBatch(messages, lengths, count) == count;
    };
    for (;;) {
        const int got = link->Recv(buffer.data(), int(buffer.size()), -1);
        if (got <= 0 || m_stopping)
            break;
        if (!Handle(session, buffer.data(), std::size_t(got), send, sendBatch))
            break;
    }
    // The connection goes now: its descriptor closes with the last reference.
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::erase(m_sessionLinks, link);
    }
    link->Shutdown();
}

void CFileServer::PutFile(DWORD confId, const qvfile::FileId& id, WORD index, DWORD password, const std::string& bytes,
                          DWORD size)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Stored& file = m_files[Key(confId, id, index)];
    file.owner = size > bytes.size() ? htonl(INADDR_LOOPBACK) : 0;
    file.password = password;
    file.size = std::max(size, DWORD(bytes.size()));
    file.whole = file.size == bytes.size();
    file.held = DWORD(bytes.size());
    file.bytes = std::make_shared<std::string>(bytes);
}

bool CFileServer::GetFile(DWORD confId, const qvfile::FileId& id, WORD index, std::string& bytes, bool* whole)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_files.find(Key(confId, id, index));
    if (it == m_files.end())
        return false;
    bytes = *it->second.bytes;
    if (whole)
        *whole = it->second.whole;
    return true;
}

void CFileServer::BreakAfter(DWORD bytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_breakAfter = bytes;
}

void CFileServer::RefuseFile(WORD index, bool refuse)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_refused[index] = refuse;
}

void CFileServer::SetWrongVersion(int count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_wrongVersions = count;
}

void CFileServer::SendPastTotal(WORD extra)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pastTotal = extra;
}

void CFileServer::HoldRequests(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_hold = hold;
    }
    m_released.notify_all();
}

std::vector<ST_FILE_SERVER_EVENT> CFileServer::Events() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_events;
}

int CFileServer::CountEvents(WORD cmd) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(std::count_if(m_events.begin(), m_events.end(),
                             [cmd](const ST_FILE_SERVER_EVENT& e) { return e.wCmd == cmd; }));
}

void CFileServer::Record(const ST_FILE_SERVER_EVENT& event)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.push_back(event);
}

void CFileServer::WaitWhileHeld()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_released.wait(lock, [this] { return !m_hold || m_stopping; });
}

WORD CFileServer::NextVersion()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_wrongVersions > 0) {
        --m_wrongVersions;
        return kWrongVersion;
    }
    return FILE_CMD_VERSION;
}

bool CFileServer::BreakNow(Session& session)
{
    if (session.breakAt == 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        session.breakAt = m_breakAfter;
        m_breakAfter = 0;
    }
    return session.breakAt != 0 && session.passed >= session.breakAt;
}

bool CFileServer::Handle(Session& session, const BYTE* data, std::size_t length, const Sink& send,
                         const BatchSink& sendBatch)
{
    qvfile::FileRequest request;
    if (qvfile::ReadRequest(data, length, request)) {
        Record({request.wCmd, request.ConfiD, request.wIndex, request.dwPosition, request.dwSize, request.wExtra});
        WaitWhileHeld();
        session.receiving = false;
        return request.wCmd == CMD_FILE_CTOS_REQSEND ? OnSendRequest(session, request, send)
                                                     : OnRecvRequest(session, request, send, sendBatch);
    }
    qvfile::FileMessage message;
    switch (qvfile::ReadMessage(data, length, message)) {
    case qvfile::ReadResult::Ok: break;
    case qvfile::ReadResult::Unknown:
        WriteTrace("file server: unknown command %#x (%zu bytes) ignored\n", unsigned(message.wCmd), length);
        return true;
    default:
        WriteTrace("file server: malformed message %#x (%zu bytes), connection dropped\n", unsigned(message.wCmd),
                   length);
        return false;
    }
    if (message.wCmd == CMD_FILE_TRANS_FILEDATA) {
        Record({message.wCmd, 0, std::get<2>(session.key), 0, DWORD(length), 0});
        return OnData(session, message, send);
    }
    if (message.wCmd == CMD_FILE_TRANS_FILEEOF)
        Record({message.wCmd, 0, message.wIndex, message.dwValue, 0, 0});
    return true;
}

bool CFileServer::OnSendRequest(Session& session, const qvfile::FileRequest& r, const Sink& send)
{
    const WORD version = NextVersion();
    if (r.wVersion != FILE_CMD_VERSION || r.dwSize == 0)
        return send(qvfile::WriteSendResult(r.wIndex, kResultRefused, version));
    const Key key(r.ConfiD, r.szFileId, r.wIndex);
    DWORD held = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_refused[r.wIndex]) {
            // Answered below, outside the lock.
            held = 0xFFFFFFFFu;
        } else {
            auto it = m_files.find(key);
            if (it != m_files.end() && it->second.password != r.dwFilepWd) {
                held = 0xFFFFFFFEu;
            } else if (session.peer == 0 || (it != m_files.end() && it->second.owner != session.peer)) {
                // Another member's file (or one the server was given) is not changed or
                // resumed by this one.
                WriteTrace("file server: upload over a file stored by another host refused\n");
                held = 0xFFFFFFFFu;
            } else {
                Stored& file = m_files[key];
                if (file.size != r.dwSize || it == m_files.end()) {
                    // Another file under this name: start afresh.
                    file = Stored{};
                    file.owner = session.peer;
                    file.password = r.dwFilepWd;
                    file.size = r.dwSize;
                    // Room for what the upload announces, within reason for a test server.
                    if (m_keepData)
                        file.bytes->reserve(std::min<DWORD>(r.dwSize, kReserveLimit));
                }
                held = file.held;
            }
        }
    }
    if (held == 0xFFFFFFFFu)
        return send(qvfile::WriteSendResult(r.wIndex, kResultRefused, version));
    if (held == 0xFFFFFFFEu)
        return send(qvfile::WriteSendResult(r.wIndex, kResultPassword, version));
    if (!send(qvfile::WriteSendStatus(r.wIndex, held)) || !send(qvfile::WriteSendResult(r.wIndex, 0, version)))
        return false;
    if (version != FILE_CMD_VERSION)
        return true;
    session.receiving = true;
    session.key = key;
    session.size = r.dwSize;
    if (held == r.dwSize) {
        session.receiving = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_files[key].whole = true;
        }
        return send(qvfile::WriteEof(r.wIndex, held));
    }
    return true;
}

bool CFileServer::OnData(Session& session, const qvfile::FileMessage& m, const Sink& send)
{
    if (!session.receiving) {
        WriteTrace("file server: data without an accepted upload, connection dropped\n");
        return false;
    }
    DWORD held = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Stored& file = m_files[session.key];
        if (file.held + m.wDataLen > session.size) {
            WriteTrace("file server: upload data past the announced size, connection dropped\n");
            return false;
        }
        if (m_keepData)
            file.bytes->append(reinterpret_cast<const char*>(m.pData), m.wDataLen);
        file.held += m.wDataLen;
        held = file.held;
        if (held == session.size)
            file.whole = true;
    }
    session.passed += m.wDataLen;
    if (held == session.size) {
        session.receiving = false;
        return send(qvfile::WriteEof(std::get<2>(session.key), held));
    }
    return !BreakNow(session);
}

bool CFileServer::OnRecvRequest(Session& session, const qvfile::FileRequest& r, const Sink& send,
                                const BatchSink& sendBatch)
{
    const WORD cmd =
        r.wCmd == CMD_FILE_CTOS_REQRECV_EX ? CMD_FILE_STOC_REQRECV_RESULT_EX : CMD_FILE_STOC_REQRECV_RESULT;
    const WORD version = NextVersion();
    std::shared_ptr<const std::string> bytes = std::make_shared<std::string>();
    WORD result = 0;
    WORD pastTotal = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_files.find(Key(r.ConfiD, r.szFileId, r.wIndex));
        if (r.wVersion != FILE_CMD_VERSION || m_refused[r.wIndex])
            result = kResultRefused;
        else if (it == m_files.end() || !it->second.whole)
            result = kResultNoFile;
        else if (it->second.password != r.dwFilepWd)
            result = kResultPassword;
        else
            bytes = it->second.bytes;
        if (result == 0 && version == FILE_CMD_VERSION) {
            pastTotal = m_pastTotal;
            m_pastTotal = 0;
        }
    }
    const DWORD total = DWORD(bytes->size());
    if (!send(qvfile::WriteRecvResult(cmd, result, r.wIndex, result == 0 ? total : 0, version)))
        return false;
    if (result != 0 || version != FILE_CMD_VERSION || r.dwPosition >= total)
        return true;
    // With data past the total to send, the pieces stay small enough to carry it.
    const DWORD piece = pastTotal != 0 ? qvfile::kMaxData - pastTotal : qvfile::kMaxData;
    std::vector<std::vector<BYTE>> batch(kBatch);
    std::size_t filled = 0;
    const auto flush = [&] {
        bool ok = true;
        if (filled > 0 && sendBatch) {
            batch.resize(filled);
            ok = sendBatch(batch);
            batch.resize(kBatch);
        } else {
            for (std::size_t i = 0; i < filled && ok; ++i)
                ok = send(batch[i]);
        }
        filled = 0;
        return ok;
    };
    DWORD pos = r.dwPosition;
    while (pos < total) {
        DWORD n = std::min<DWORD>(piece, total - pos);
        const DWORD past = pos + n == total ? pastTotal : 0;
        if (session.breakAt == 0)
            BreakNow(session);
        bool breakHere = false;
        if (session.breakAt != 0 && session.passed + n > session.breakAt) {
            n = session.breakAt - session.passed;  // up to the break, then the link drops
            breakHere = true;
        }
        const DWORD length = n + (breakHere ? 0 : past);
        if (breakHere && n == 0) {
            flush();
            return false;
        }
        std::vector<BYTE>& message = batch[filled++];
        message.resize(qvfile::kDataHead + length);
        qvfile::PutDataHead(message.data(), WORD(length));
        std::memcpy(message.data() + qvfile::kDataHead, bytes->data() + pos, n);
        std::memset(message.data() + qvfile::kDataHead + n, 0xEE, length - n);
        if (breakHere) {
            flush();
            return false;
        }
        session.passed += n;
        pos += n;
        if ((filled == kBatch || pos == total) && !flush())
            return false;
    }
    return true;
}
