/*
 * Runs the file server's sessions: each accepted loopback connection gets a thread that reads
 * framed messages and passes each one to Handle. Handle sends upload requests to OnSendRequest,
 * download requests to OnRecvRequest and upload data to OnData. These share m_files and the test
 * switches under m_lock. m_grown wakes downloads waiting on an upload in progress, and m_released
 * wakes requests held by HoldRequests or HoldUploads. A download reads the stored string through a
 * shared pointer without a copy, so a file still arriving is served only once its whole announced
 * size is reserved.
 */
#include "testing/servers/file/FileServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include "common/TraceLog.h"

namespace {
// Version carried by results while SetWrongVersion's count lasts; NextVersion hands it out.
constexpr WORD kWrongVersion = 0x9900;
// Cap on what an upload reserves up front: 512 << 20 = 536870912 bytes. A larger upload gets less
// capacity than its size, so OnRecvRequest answers no such file for it until it is whole.
constexpr DWORD kReserveLimit = 512u << 20;
// Must not exceed FramedConnection::kMaxBatch, since sendBatch fails a batch it cannot send whole.
constexpr std::size_t kBatch = 16;                           // data messages a write
constexpr auto kWaitSlice = std::chrono::milliseconds(100);  // a waiting download looks at its link

// The client has closed or shut down its side (a download's client sends nothing while
// data is due, so anything readable is its end).
bool PeerGone(int fd)
{
    // Zero timeout, so this never blocks. Any reported event, including the always-reported hangup
    // or error, or a poll failure (-1), counts as gone.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return poll(&p, 1, 0) != 0;
}
}  // namespace

// Acceptor messages it marks as recovered are traced at important level, the rest as errors.
CFileServer::CFileServer()
    : m_acceptor([](const char* line, bool recovered) {
          WriteTraceLevel(recovered ? TRACE_LEVEL_IMPORTANT : TRACE_LEVEL_ERROR, "file server: %s\n", line);
      })
{}

CFileServer::~CFileServer()
{
    // Joins every session thread before the members they use are destroyed.
    Stop();
}

// Binds to loopback only; port 0 leaves the choice to the system, and Port() reports it. If
// listening fails, no acceptor is started.
bool CFileServer::Start(WORD port)
{
    if (!m_listener.Listen("127.0.0.1", port))
        return false;
    // Cleared so that a server stopped and started again serves requests again.
    m_stopping = false;
    m_acceptor.Start(m_listener, [this](int fd) { return Accepted(fd); });
    return true;
}

void CFileServer::Stop()
{
    // Set first: session loops and both wait predicates check it, so woken threads leave rather
    // than wait again.
    m_stopping = true;
    m_listener.Close();
    m_acceptor.StopAccepting();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Cleared and then notified below, so requests held in WaitWhileHeld are released and
        // downloads in WaitForData wake to see m_stopping.
        m_hold = false;
        m_holdUploads = false;
        // Shutting each link down ends the blocking Recv in its session thread, so JoinSessions
        // can finish.
        for (auto& link : m_sessionLinks)
            link->Shutdown();
    }
    m_released.notify_all();
    m_grown.notify_all();
    m_acceptor.JoinSessions();
}

// Runs on the accepting thread. Registers the link so Stop can shut it down, and returns the
// session body the acceptor runs. m_connections counts every connection ever accepted;
// OpenConnections counts the ones still listed.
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
    // Only an IPv4 peer gets an address. Otherwise peer stays 0 and OnSendRequest refuses every
    // upload on this link.
    if (getpeername(link->Fd(), reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && peer.sin_family == AF_INET)
        session.peer = peer.sin_addr.s_addr;
    // The client counts as still waiting only while the link is unbroken, nothing unread is
    // buffered and the socket shows nothing readable. These lambdas capture link by reference and
    // are valid only while Serve runs.
    session.linkOpen = [&link] { return !link->IsBroken() && !link->HasBuffered() && !PeerGone(link->Fd()); };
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
        // A batch larger than kMaxBatch fails as a whole rather than being sent in part.
        return count == int(batch.size()) && link->SendBatch(messages, lengths, count) == count;
    };
    for (;;) {
        const int got = link->Recv(buffer.data(), int(buffer.size()), -1);
        // A closed link, a receive error or a stopping server ends the session, as does Handle
        // returning false.
        if (got <= 0 || m_stopping)
            break;
        if (!Handle(session, buffer.data(), std::size_t(got), send, sendBatch))
            break;
    }
    // The connection goes now: its descriptor closes with the last reference.
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Removed before the shutdown, so OpenConnections no longer counts it. The descriptor
        // itself closes when the last shared_ptr goes.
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
    // Unfed and not whole means Stalled is true at once. Downloads find no such file until an
    // upload request resumes it and calls Fed.
    file.fed = false;  // a broken-off start that no upload goes on with
    // Any earlier entry under the key is replaced outright, with a string of its own.
    file.bytes = std::make_shared<std::string>(bytes);
}

bool CFileServer::GetFile(DWORD confId, const qvfile::FileId& id, WORD index, std::string& bytes, bool* whole)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_files.find(Key(confId, id, index));
    if (it == m_files.end())
        return false;
    // Copies the bytes; the shared string stays with the stored file.
    bytes = *it->second.bytes;
    if (whole)
        *whole = it->second.whole;
    return true;
}

DWORD CFileServer::Held(DWORD confId, const qvfile::FileId& id, WORD index, bool* whole) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_files.find(Key(confId, id, index));
    if (whole)
        *whole = it != m_files.end() && it->second.whole;
    return it == m_files.end() ? 0 : it->second.held;
}

void CFileServer::BreakAfter(DWORD bytes, Side side)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // One slot per Side. BreakNow takes the value and zeroes it, so only one session gets it.
    m_breakAfter[int(side)] = bytes;
}

void CFileServer::RefuseFile(WORD index, bool refuse)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Keyed by index alone, so it applies to that index in every conference and under every file
    // id.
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

void CFileServer::HoldUploads(bool hold, int passFirst)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holdUploads = hold;
        m_uploadsToPass = passFirst;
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

// Every request waits out HoldRequests first. Only uploads then face HoldUploads. Example: with
// passFirst 2, the first two upload requests pass and the third waits until the hold is lifted or
// the server stops.
void CFileServer::WaitWhileHeld(bool upload)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_released.wait(lock, [this] { return !m_hold || m_stopping; });
    if (!upload || !m_holdUploads)
        return;
    if (m_uploadsToPass > 0) {
        --m_uploadsToPass;
        return;
    }
    m_released.wait(lock, [this] { return !m_holdUploads || m_stopping; });
}

WORD CFileServer::NextVersion()
{
    // Called once for every upload or download request, refused ones included, so each request
    // uses up one wrong version.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_wrongVersions > 0) {
        --m_wrongVersions;
        return kWrongVersion;
    }
    return FILE_CMD_VERSION;
}

bool CFileServer::BreakNow(Session& session, bool upload)
{
    // The direction's own slot is tried before Either. The first nonzero value becomes this
    // session's break point and is zeroed. passed counts data in both directions on the
    // connection.
    if (session.breakAt == 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Side side : {upload ? Side::Upload : Side::Download, Side::Either}) {
            DWORD& after = m_breakAfter[int(side)];
            if (after != 0) {
                session.breakAt = after;
                after = 0;
                break;
            }
        }
    }
    return session.breakAt != 0 && session.passed >= session.breakAt;
}

bool CFileServer::Handle(Session& session, const BYTE* data, std::size_t length, const Sink& send,
                         const BatchSink& sendBatch)
{
    qvfile::FileRequest request;
    if (qvfile::ReadRequest(data, length, request)) {
        // Recorded before any hold, so tests can see requests the server has not yet answered.
        Record({request.wCmd, request.ConfiD, request.wIndex, request.dwPosition, request.dwSize, request.wExtra});
        WaitWhileHeld(request.wCmd == CMD_FILE_CTOS_REQSEND);
        // Any new request ends an accepted upload, so data arriving after it drops the connection
        // in OnData.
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
        // Data carries no index; the one recorded is from the upload this session accepted.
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
    // A wrong client version or a zero size is refused, with whatever version NextVersion gave
    // this time.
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
            // The password is checked before ownership, so a wrong password is answered as such
            // even on a read-only file.
            if (it != m_files.end() && it->second.password != r.dwFilepWd) {
                held = 0xFFFFFFFEu;
            } else if (session.peer == 0 || (it != m_files.end() && it->second.owner != session.peer)) {
                // Another member's file (or one the server was given) is not changed or
                // resumed by this one.
                WriteTrace("file server: upload over a file stored by another host refused\n");
                held = 0xFFFFFFFFu;
            } else {
                Stored& file = m_files[key];
                // A new entry from the line above has size 0, never the nonzero announced size, so
                // a new file and a different-sized file both start over. The new Stored brings a
                // new string, so a download on the old one stops in WaitForData.
                if (file.size != r.dwSize || it == m_files.end()) {
                    // Another file under this name: start afresh.
                    file = Stored{};
                    file.owner = session.peer;
                    file.password = r.dwFilepWd;
                    file.size = r.dwSize;
                    Fed(file);
                    // Room for what the upload announces, within reason for a test server.
                    if (m_keepData)
                        file.bytes->reserve(std::min<DWORD>(r.dwSize, kReserveLimit));
                }
                held = file.held;
                // A resumed upload counts as news, so the stall clock restarts when the request is
                // answered.
                if (!file.whole)
                    Fed(file);
            }
        }
    }
    if (held == 0xFFFFFFFFu)
        return send(qvfile::WriteSendResult(r.wIndex, kResultRefused, version));
    if (held == 0xFFFFFFFEu)
        return send(qvfile::WriteSendResult(r.wIndex, kResultPassword, version));
    // The status tells the uploader how much is held, so it resumes from that offset.
    if (!send(qvfile::WriteSendStatus(r.wIndex, held)) || !send(qvfile::WriteSendResult(r.wIndex, 0, version)))
        return false;
    // With a wrong version the upload is not accepted. Data that follows drops the connection.
    if (version != FILE_CMD_VERSION)
        return true;
    session.receiving = true;
    session.key = key;
    session.size = r.dwSize;
    // Everything is already held, for example the same file sent again, so the upload is complete
    // without data.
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
        // Example: size 1000, held 900, 200 more bytes give 1100 and drop the link; nothing is
        // stored.
        if (file.held + m.wDataLen > session.size) {
            WriteTrace("file server: upload data past the announced size, connection dropped\n");
            return false;
        }
        // With keeping off, held still grows and the upload still completes, but the string stays
        // empty.
        if (m_keepData)
            file.bytes->append(reinterpret_cast<const char*>(m.pData), m.wDataLen);
        file.held += m.wDataLen;
        Fed(file);
        held = file.held;
        if (held == session.size)
            file.whole = true;
    }
    // Notified outside the lock. Every waiting download wakes and rechecks its own position.
    m_grown.notify_all();
    session.passed += m.wDataLen;
    if (held == session.size) {
        session.receiving = false;
        // The end of file is sent even when this data also reached a break point, so a completed
        // upload is never broken.
        return send(qvfile::WriteEof(std::get<2>(session.key), held));
    }
    return !BreakNow(session, true);
}

void CFileServer::Fed(Stored& file) const
{
    file.fed = true;
    file.lastData = m_clock.load()->TickMs();
}

bool CFileServer::Stalled(const Stored& file) const
{
    // A whole file never stalls. Example with m_stallMs 30000: last data at tick 1000, now 31001,
    // difference 30001 > 30000, so stalled.
    return !file.whole && (!file.fed || qv::TickDiff(m_clock.load()->TickMs(), file.lastData) > m_stallMs.load());
}

bool CFileServer::WaitForData(const Session& session, const Key& key, const std::shared_ptr<std::string>& bytes,
                              DWORD pos, DWORD* held)
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        auto it = m_files.find(key);
        // A replaced file has a different string, so comparing the pointer tells an old download
        // that its data is gone.
        if (m_stopping || it == m_files.end() || it->second.bytes != bytes || Stalled(it->second))
            return false;
        if (it->second.whole || it->second.held > pos) {
            *held = it->second.held;
            return true;
        }
        // A notify or spurious wakeup loops back to recheck. Only a full 100 ms timeout goes on to
        // the link check.
        if (m_grown.wait_for(lock, kWaitSlice) == std::cv_status::no_timeout)
            continue;
        // Nothing came for a while: is anybody still waiting for it? Looked at without the
        // lock, the upload goes on meanwhile.
        lock.unlock();
        const bool open = session.linkOpen();
        lock.lock();
        if (!open)
            return false;
    }
}

bool CFileServer::OnRecvRequest(Session& session, const qvfile::FileRequest& r, const Sink& send,
                                const BatchSink& sendBatch)
{
    // The reply mirrors the request: an extended request gets the extended result.
    const WORD cmd =
        r.wCmd == CMD_FILE_CTOS_REQRECV_EX ? CMD_FILE_STOC_REQRECV_RESULT_EX : CMD_FILE_STOC_REQRECV_RESULT;
    const WORD version = NextVersion();
    const Key key(r.ConfiD, r.szFileId, r.wIndex);
    std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
    WORD result = 0;
    WORD pastTotal = 0;
    DWORD total = 0;
    bool whole = true;
    const char* base = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_files.find(key);
        // Checks run in order: refused or wrong version, then no such file, then password. A
        // stalled partial file, or a session without linkOpen asking for one, answers no such file
        // before the password is looked at.
        if (r.wVersion != FILE_CMD_VERSION || m_refused[r.wIndex])
            result = kResultRefused;
        else if (it == m_files.end() || (!it->second.whole && (!session.linkOpen || Stalled(it->second))))
            result = kResultNoFile;
        else if (it->second.password != r.dwFilepWd)
            result = kResultPassword;
        else if (!it->second.whole && (!m_keepData || it->second.bytes->capacity() < it->second.size))
            result = kResultNoFile;
        else {
            bytes = it->second.bytes;
            whole = it->second.whole;
            // A partial file reports the size its upload announced, not what has arrived yet.
            total = whole ? DWORD(bytes->size()) : it->second.size;
            base = bytes->data();
        }
        // The past-total switch is used up only by a download actually allowed to start.
        if (result == 0 && version == FILE_CMD_VERSION) {
            pastTotal = m_pastTotal;
            m_pastTotal = 0;
        }
    }
    if (!send(qvfile::WriteRecvResult(cmd, result, r.wIndex, result == 0 ? total : 0, version)))
        return false;
    // A position at or past the total, for example 100 of 100, gets the result and no data.
    if (result != 0 || version != FILE_CMD_VERSION || r.dwPosition >= total)
        return true;
    // With data past the total to send, the pieces stay small enough to carry it.
    const DWORD piece = pastTotal != 0 ? qvfile::kMaxData - pastTotal : qvfile::kMaxData;
    std::vector<std::vector<BYTE>> batch(kBatch);
    std::size_t filled = 0;
    // Without sendBatch, messages go out one at a time and sending stops at the first failure.
    // Either way the batch slots are reset for reuse.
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
    // Bytes that are there to be read; a file still being uploaded has room for all of it
    // reserved, so what has arrived never moves.
    DWORD held = whole ? total : 0;
    while (pos < total) {
        if (pos >= held) {
            // What has arrived is out; now the wait for more.
            if (!flush() || !WaitForData(session, key, bytes, pos, &held))
                return false;
            continue;
        }
        DWORD n = std::min<DWORD>(piece, held - pos);
        const DWORD past = pos + n == total ? pastTotal : 0;
        if (session.breakAt == 0)
            BreakNow(session, false);
        bool breakHere = false;
        // Example: breakAt 1000, passed 900, n 400 gives n 100. That last message carries exactly
        // 100 bytes, with no past-total extra, and then the link drops. Reaching 1000 exactly
        // sends the message, and the next piece breaks with n 0.
        if (session.breakAt != 0 && session.passed + n > session.breakAt) {
            n = session.breakAt - session.passed;  // up to the break, then the link drops
            breakHere = true;
        }
        const DWORD length = n + (breakHere ? 0 : past);
        // At the break point exactly, only what is already queued goes out before the drop.
        if (breakHere && n == 0) {
            flush();
            return false;
        }
        std::vector<BYTE>& message = batch[filled++];
        message.resize(qvfile::kDataHead + length);
        qvfile::PutDataHead(message.data(), WORD(length));
        std::memcpy(message.data() + qvfile::kDataHead, base + pos, n);
        // Bytes past the total are filler with a fixed value, and only the last message of a
        // download has them.
        std::memset(message.data() + qvfile::kDataHead + n, 0xEE, length - n);
        if (breakHere) {
            flush();
            return false;
        }
        session.passed += n;
        pos += n;
        // Sent when the batch is full or the last piece is queued; in between, pieces only
        // accumulate.
        if ((filled == kBatch || pos == total) && !flush())
            return false;
    }
    return true;
}
