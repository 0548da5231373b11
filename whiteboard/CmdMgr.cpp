/*
 * Runs the whiteboard session. Connect builds a connection and starts the command thread. Each
 * turn of ThreadProc reads the event flags and answers a pending login or reconnect once the link
 * is up, or counts a back-off step while it is down. The turn then drains received messages into
 * Dispatch, sends the heartbeat and sleeps for TurnSleepMs or until Wake. Every sender formats its
 * payload with ByteWriter and goes through Send under m_sendLock, where logins are also counted.
 * Dispatch parses replies with ByteReader and calls the sink pointers, which are copied under
 * m_sinkLock and called outside it.
 */
#include "whiteboard/CmdMgr.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/TraceLog.h"
#include "platform/TextCodec.h"
#include "whiteboard/NetAddrSelector.h"
#include "whiteboard/WBBytes.h"

using namespace wbproto;
using qv::wb::ByteReader;
using qv::wb::ByteWriter;

namespace {

// A GBK name cut to at most 255 bytes at a whole character, for a one-byte length.
std::string CutGbkName(const char* name)
{
    // GbkWholePrefix gives the byte count of the longest prefix of at most 255 bytes that ends on
    // a whole character, so the result fits the one-byte length the senders write before it.
    const std::string_view text(name);
    return std::string(text.substr(0, qv::GbkWholePrefix(text, 255)));
}

}  // namespace

// A null clock falls back to the shared default. The member is a reference, so a clock that is
// passed in must outlive this object.
CCmdMgr::CCmdMgr(qv::IClock* clock) : m_clock(clock ? *clock : qv::DefaultClock()) {}

CCmdMgr::~CCmdMgr()
{
    // The thread is stopped and joined before the members it uses are destroyed.
    Disconnect();
}

void CCmdMgr::SetNotify(IWBNotify* notify)
{
    std::lock_guard<std::mutex> lock(m_sinkLock);
    m_notify = notify;
}

void CCmdMgr::SetFrame(IWBFrameLink* frame)
{
    std::lock_guard<std::mutex> lock(m_sinkLock);
    m_frame = frame;
}

void CCmdMgr::SetFileTrsMgr(IWBFileService* service)
{
    std::lock_guard<std::mutex> lock(m_sinkLock);
    m_files = service;
}

void CCmdMgr::Notify(int code, int value)
{
    // The sink is copied under the lock and called outside it, so a sink that calls SetNotify from
    // OnNotify does not block on the non-recursive mutex.
    IWBNotify* notify;
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        notify = m_notify;
    }
    if (notify)
        notify->OnNotify(code, value);
}

int CCmdMgr::Connect(const char* address, WORD port)
{
    // Returns 0 for a null address, port 0 or a connection that does not start. In the last case
    // the earlier session has already been stopped, and no thread runs.
    if (!address || port == 0)
        return 0;
    m_port = port;
    m_address = address;
    g_NetAddrSelector.SetReferenceAddress(address);
    m_wbQueue.ResetStopEvent();
    // StopSession joins the thread, so Connect must not run on the command thread.
    StopSession();
    auto net = std::make_unique<CNetMgr>(m_retryMs, [this] { Wake(); });
    if (!net->StartConnect(address, port))
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_net = std::move(net);
    }
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        // Cleared because StopSession left m_stop set; otherwise the new thread's first WaitEvents
        // would return kEventStop. Only SetLoginInfo sets m_login.
        m_reconnect = m_stop = false;
    }
    // Makes the new thread's first turn send the heartbeat at once.
    m_activeSent = false;
    StartThread();
    return 1;
}

int CCmdMgr::Disconnect()
{
    m_wbQueue.SetStopEvent();
    // Cleared so that the login reply after a later Connect reports WBN_LOGIN_OK rather than
    // WBN_RELOGIN_OK.
    m_relogin = false;
    StopSession();
    return 1;
}

void CCmdMgr::StopSession()
{
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_login = m_reconnect = false;
        // m_stop stays set after the join, and Connect clears it for the next thread.
        m_stop = true;
    }
    m_eventChanged.notify_all();
    JoinThread();
    CloseConnection();
}

void CCmdMgr::CloseConnection()
{
    // The connection is moved out under the lock so that no sender can use it while it is
    // destroyed, which happens when old leaves scope.
    std::unique_ptr<CNetMgr> old;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        old = std::move(m_net);
    }
    // Closed outside the lock: it waits for the receive thread.
}

int CCmdMgr::SetLoginInfo(DWORD meetingId, DWORD userId, DWORD loginParam)
{
    m_meetingId = meetingId;
    m_userId = userId;
    m_loginParam = loginParam;
    m_attempts = 0;
    // With attempts 0 and the base at now, a login over a down link reports its first step only
    // after more than 8000 ms, because BackoffMs gives a login one step. Setting m_wake ends the
    // thread's current sleep.
    m_backoffBase = m_clock.TickMs();
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_login = m_wake = true;
    }
    m_eventChanged.notify_all();
    return 1;
}

int CCmdMgr::WaitEvents(std::uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_eventLock);
    // With ms 0 the predicate is checked once without blocking. When several flags are set, stop
    // comes before reconnect and reconnect before login.
    m_eventChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stop || m_reconnect || m_login; });
    if (m_stop)
        return kEventStop;
    if (m_reconnect)
        return kEventReconnect;
    if (m_login)
        return kEventLogin;
    return kEventNone;
}

void CCmdMgr::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_wake = true;
    }
    m_eventChanged.notify_all();
}

void CCmdMgr::SleepUntilWoken(std::uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_eventLock);
    m_eventChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stop || m_wake; });
}

std::uint32_t CCmdMgr::BackoffMs(int pending, std::uint32_t attempts)
{
    // A login's first step waits one step; a reconnect's first step starts at once.
    const std::uint32_t steps = pending == kEventLogin ? attempts + 1 : attempts;
    // Widened to 64 bits so a large attempts count cannot overflow before the cap. Example: for a
    // reconnect, attempts 0 gives 0 ms, 1 gives 8000 ms and 2 or more give the 16000 ms cap. For a
    // login, attempts 0 gives 8000 ms.
    return std::min<std::uint64_t>(std::uint64_t{steps} * kBackoffStepMs, kBackoffMaxMs);
}

std::uint32_t CCmdMgr::TurnSleepMs(std::uint32_t now, std::uint32_t lastActive, int pending, bool up,
                                   std::uint32_t attempts, std::uint32_t backoffBase)
{
    // Example: now 30000 and lastActive 15000 leave 5000 ms to the heartbeat. With a login
    // pending, the link down, attempts 0 and backoffBase 25000, the step is due in 8000 + 1 - 5000
    // = 3001 ms, so the sleep is 3001 ms. The extra millisecond matches the strict > test in
    // ThreadProc.
    const auto untilHeartbeat = static_cast<std::int64_t>(kHeartbeatMs) - qv::TickDiff(now, lastActive);
    std::int64_t wait = untilHeartbeat;
    if (pending == kEventReconnect || pending == kEventLogin) {
        // A link that is up is answered in the next turn; otherwise the step is due once
        // the back-off has passed by a millisecond.
        const std::int64_t untilStep =
            up ? 0 : static_cast<std::int64_t>(BackoffMs(pending, attempts)) + 1 - qv::TickDiff(now, backoffBase);
        wait = std::min(wait, untilStep);
    }
    // An overdue step or heartbeat gives a negative wait, which becomes 0. The sleep is also never
    // longer than one heartbeat period.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(wait, 0, kHeartbeatMs));
}

int CCmdMgr::ThreadProc()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_eventLock);
            // Cleared before the turn's work and not after it, so a Wake that arrives during the
            // turn still cuts the next sleep short.
            m_wake = false;
        }
        const std::uint32_t now = m_clock.TickMs();
        // While this thread runs, only this thread changes m_net. Connect and Disconnect replace
        // or drop it only after joining the thread.
        const bool up = m_net && m_net->IsStarted();
        switch (WaitEvents(0)) {
        case kEventStop: g_TraceLog.Write("CCmdMgr::ThreadProc() Wait stop event and exit\n"); return 0;
        case kEventReconnect:
            if (up) {
                // The new link is up. Attempts restart, the login is sent again, and m_relogin
                // makes its reply report WBN_RELOGIN_OK.
                m_attempts = 0;
                SendLogin();
                {
                    std::lock_guard<std::mutex> lock(m_eventLock);
                    m_reconnect = false;
                }
                m_relogin = true;
                g_TraceLog.Write("Reconnect Success and send login packet again +++++++++++\n");
            } else if (qv::TickDiff(now, m_backoffBase) >
                       static_cast<std::int32_t>(BackoffMs(kEventReconnect, m_attempts))) {
                // While the link is down, a due step only reports WBN_RECONNECTING, counts itself
                // and restarts the back-off; no connection is made here. The first reconnect step
                // is due as soon as the clock has moved past the loss.
                Notify(WBN_RECONNECTING, 2);
                ++m_attempts;
                m_backoffBase = now;
                g_TraceLog.Write("CCmdMgr::ThreadProc() Start reconnect tick=%u, count=%u\n", now, m_attempts.load());
            }
            break;
        case kEventLogin:
            if (up) {
                {
                    std::lock_guard<std::mutex> lock(m_eventLock);
                    m_login = false;
                }
                SendLogin();
            } else if (qv::TickDiff(now, m_backoffBase) >
                       static_cast<std::int32_t>(BackoffMs(kEventLogin, m_attempts))) {
                Notify(WBN_RECONNECTING, 1);
                ++m_attempts;
                m_backoffBase = now;
                g_TraceLog.Write("CCmdMgr::ThreadProc() First reconnect tick=%u count=%u\n", now, m_attempts.load());
            }
            break;
        default: break;
        }

        while (m_net) {
            // A zero-length buffer from the connection marks the loss of the link; every other
            // buffer is handled as one message.
            CDataBuffer* buffer = m_net->Queue().GetDataBuffer(0);
            if (!buffer)
                break;
            if (buffer->GetLength() == 0) {
                m_net->Queue().PutFreeBuffer(buffer);
                // A Disconnect in progress is waited for here for up to 50 ms. If it comes, the
                // thread exits on the next turn and no reconnect starts.
                if (WaitEvents(50) == kEventStop)
                    break;
                g_TraceLog.Write("Thread of cmdMgr receive Disconnect of server\n");
                // The back-off starts before anyone hears of the loss, so a clock moved on
                // hearing it counts towards the first retry.
                m_attempts = 0;
                m_backoffBase = m_clock.TickMs();
                Notify(WBN_DISCONNECTED, 0);
                m_relogin = false;
                {
                    std::lock_guard<std::mutex> lock(m_eventLock);
                    m_login = false;
                }
                // Whether or not the new connection starts, m_reconnect makes the following turns
                // run the reconnect steps.
                InternalReConnect();
                {
                    std::lock_guard<std::mutex> lock(m_eventLock);
                    m_reconnect = true;
                }
                break;
            }
            // The buffer goes back to the free list only after Dispatch, which reads the buffer's
            // bytes in place.
            Dispatch(buffer->GetData(), buffer->GetLength());
            m_net->Queue().PutFreeBuffer(buffer);
        }

        const std::uint32_t tick = m_clock.TickMs();
        // The heartbeat is also attempted while the link is down; in that case Send returns 0 when
        // m_net is empty.
        if (!m_activeSent || qv::TickDiff(tick, m_lastActive) >= static_cast<std::int32_t>(kHeartbeatMs)) {
            Send(CMD_CTOS_ACTIVE, nullptr, 0);
            m_lastActive = tick;
            m_activeSent = true;
        }
        int pending;
        {
            std::lock_guard<std::mutex> lock(m_eventLock);
            // Uses the same order as WaitEvents, without stop, because SleepUntilWoken watches
            // stop itself.
            pending = m_reconnect ? kEventReconnect : m_login ? kEventLogin : kEventNone;
        }
        const bool upNow = m_net && m_net->IsStarted();
        ++m_turns;
        SleepUntilWoken(TurnSleepMs(m_clock.TickMs(), m_lastActive, pending, upNow, m_attempts, m_backoffBase));
    }
}

bool CCmdMgr::InternalReConnect()
{
    // The old connection is closed before the new one is made. If the new one does not start,
    // m_net is left empty.
    CloseConnection();
    auto net = std::make_unique<CNetMgr>(m_retryMs, [this] { Wake(); });
    if (!net->StartConnect(m_address.c_str(), m_port)) {
        g_TraceLog.Write("CCmdMgr::InternalReConnect() Failed \n");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_net = std::move(net);
    return true;
}

int CCmdMgr::Send(WORD cmd, const void* payload, std::size_t length)
{
    const auto message = MakeMessage(cmd, 0, payload, length);
    // Returns 0 when the message cannot be built or there is no connection; otherwise it returns
    // what SendData returns.
    if (message.empty())
        return 0;
    std::lock_guard<std::mutex> lock(m_sendLock);
    // Counted in the order the messages leave, whether or not the link takes them.
    if (cmd == CMD_CTOS_LOGININ)
        ++m_loginsSent;
    // Example: a block sent after the second login records 2, which SessionOfLastRecords then
    // reports.
    if (cmd == CMD_CTOS_WBDATA)
        m_recordsSession = m_loginsSent;
    if (!m_net)
        return 0;
    return m_net->SendData(message.data(), static_cast<int>(message.size()));
}

DWORD CCmdMgr::SessionOfLastRecords()
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    return m_recordsSession;
}

int CCmdMgr::SendLogin()
{
    // The payload is the meeting id, the user id and the login parameter, four bytes each.
    std::vector<BYTE> payload;
    ByteWriter w(payload);
    w.U32(m_meetingId);
    w.U32(m_userId);
    w.U32(m_loginParam);
    return Send(CMD_CTOS_LOGININ, payload.data(), payload.size());
}

int CCmdMgr::SendWBData(const void* records, WORD n)
{
    // The payload is the 16-bit count n followed by the n record bytes, so 2 + n bytes are
    // reserved.
    if (!records || n == 0 || n > kMaxRecordBlock)
        return 0;
    std::vector<BYTE> payload;
    payload.reserve(2u + n);
    ByteWriter w(payload);
    w.U16(n);
    w.Bytes(records, n);
    return Send(CMD_CTOS_WBDATA, payload.data(), payload.size());
}

int CCmdMgr::SendFileRequest(WORD uploadNumber, const BYTE* folderKey, BYTE folderUpload, WORD fileCount, BYTE copyFlag,
                             BYTE zero, WORD width, WORD height, const char* gbkName)
{
    if (!gbkName || !folderKey)
        return 0;
    const std::string name = CutGbkName(gbkName);
    std::vector<BYTE> p;
    ByteWriter w(p);
    w.U16(uploadNumber);
    // A copy request sends 0 in place of this meeting's id.
    w.U32(copyFlag ? 0 : m_meetingId.load());
    w.Bytes(folderKey, kKeySize);
    w.U8(folderUpload);
    w.U8(zero);
    w.U16(width);
    w.U16(height);
    w.U16(fileCount);
    w.U8(copyFlag);
    // CutGbkName keeps the name to 255 bytes or fewer, so the one-byte length holds its full size.
    w.U8(static_cast<BYTE>(name.size()));
    w.Text(name);
    return Send(CMD_CTOS_SENDFILE, p.data(), p.size());
}

int CCmdMgr::SendFileResult(const BYTE* key, WORD result)
{
    if (!key)
        return 0;
    // The payload is the kKeySize key bytes followed by the 16-bit result.
    std::vector<BYTE> p(key, key + kKeySize);
    ByteWriter(p).U16(result);
    return Send(CMD_CTOS_SENDFILE_RESULT, p.data(), p.size());
}

int CCmdMgr::SendKeyAndName(WORD cmd, const BYTE* key, const char* gbkName)
{
    if (!key || !gbkName)
        return 0;
    const std::string name = CutGbkName(gbkName);
    std::vector<BYTE> p(key, key + kKeySize);
    ByteWriter w(p);
    w.U8(static_cast<BYTE>(name.size()));
    w.Text(name);
    return Send(cmd, p.data(), p.size());
}

int CCmdMgr::DocRename(const BYTE* key, const char* gbkName)
{
    return SendKeyAndName(CMD_CTOS_DOC_RENAME, key, gbkName);
}

int CCmdMgr::DocDelete(const BYTE* key)
{
    if (!key)
        return 0;
    return Send(CMD_CTOS_DOC_DELETE, key, kKeySize);
}

int CCmdMgr::DocMove(const BYTE* key, const BYTE* key2, const BYTE* target)
{
    if (!key || !key2 || !target)
        return 0;
    std::vector<BYTE> p;
    ByteWriter w(p);
    w.Bytes(key, kKeySize);
    w.Bytes(key2, kKeySize);
    w.Bytes(target, kKeySize);
    return Send(CMD_CTOS_DOC_MOVE, p.data(), p.size());
}

int CCmdMgr::DocNewFolder(const BYTE* parent, const char* gbkName)
{
    return SendKeyAndName(CMD_CTOS_DOC_NEWFOLDER, parent, gbkName);
}

int CCmdMgr::DocRefreshList()
{
    return Send(CMD_CTOS_DOC_REFRESHLIST, nullptr, 0);
}

void CCmdMgr::QueueRecords(const BYTE* records, std::size_t n)
{
    IWBFrameLink* frame;
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        frame = m_frame;
    }
    // With no frame set, received records are not queued.
    if (!frame)
        return;
    // Waits for one of the queue's buffers with no time limit, so the command thread stays here
    // until the frame returns one. A null return drops the block.
    CDataBuffer* buffer = m_wbQueue.GetFreeBuffer(qv::kInfinite);
    if (!buffer)
        return;
    // SetData grows a buffer that is smaller than n. If that allocation fails, the buffer goes
    // back and the block is dropped.
    if (!buffer->SetData(records, static_cast<DWORD>(n))) {
        m_wbQueue.PutFreeBuffer(buffer);
        return;
    }
    m_wbQueue.PutDataBuffer(buffer);
    // The frame is told only after the buffer is queued, so the block is already there when the
    // frame drains the queue.
    frame->OnRecordsQueued();
}

void CCmdMgr::Dispatch(const BYTE* data, std::size_t size)
{
    Head head;
    if (!ParseHead(data, size, &head))
        return;
    // The reader covers only the head.dataLen bytes after the head, so a read past them makes the
    // result null or not Ok.
    ByteReader in(data + kHeadSize, head.dataLen);
    IWBFrameLink* frame;
    IWBFileService* files;
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        frame = m_frame;
        files = m_files;
    }
    auto dropped = [&] { g_TraceLog.Write("CCmdMgr: message 0x%04X of %u bytes dropped\n", head.cmd, head.dataLen); };
    switch (head.cmd) {
    case CMD_STOC_WBDATA:
    case CMD_STOC_WBDATA_EX: {
        // The extended form has 8 bytes before the count, which are skipped here.
        if (head.cmd == CMD_STOC_WBDATA_EX && !in.Bytes(8))
            return dropped();
        const WORD n = in.U16();
        const BYTE* records = in.Bytes(n);
        if (!records)
            return dropped();
        // A count of 0 is accepted as an empty block and queues nothing.
        if (n)
            QueueRecords(records, n);
        return;
    }
    case CMD_STOC_LOGININ:
        if (head.result) {
            Notify(WBN_LOGIN_FAILED, head.result);
            return;
        }
        // Blocks of the previous session are dropped: the frame starts the new session
        // with empty views and the server sends the board again.
        while (CDataBuffer* stale = m_wbQueue.GetDataBuffer(0))
            m_wbQueue.PutFreeBuffer(stale);
        if (frame)
            frame->OnLoginAccepted();
        // m_relogin is set only when the reconnect branch sent the login. A link loss or
        // Disconnect clears it.
        if (m_relogin) {
            g_TraceLog.Write("RecConnect Login WbServer is CMD_STOC_LOGININ OK\n");
            Notify(WBN_RELOGIN_OK, 0);
        } else {
            Notify(WBN_LOGIN_OK, 0);
        }
        return;
    case CMD_STOC_ACTIVE: return;
    case CMD_STOC_SENDFILE_RESULT: {
        // The upload number comes first, so a refusal can name the upload even though the rest of
        // the payload is not read.
        const WORD upload = in.U16();
        if (!in.Ok())
            return dropped();
        if (head.result) {
            if (files)
                files->OnSendFileRefused(upload);
            return;
        }
        const BYTE* key = in.Bytes(kKeySize);
        const DWORD password = in.U32();
        const BYTE n = in.U8();
        const BYTE* list = in.Bytes(n);
        if (!key || !list)
            return dropped();
        // n is at most 255, so the list text and its terminating zero fit in 260 bytes.
        char text[260];
        std::memcpy(text, list, n);
        text[n] = 0;
        if (files)
            files->OnSendFileAccepted(upload, key, text, password);
        return;
    }
    case CMD_STOC_DOC_RENAME_RESULT: {
        if (head.result) {
            if (files)
                files->OnRenameItem(nullptr, nullptr);
            return;
        }
        const BYTE* key = in.Bytes(kKeySize);
        const BYTE n = in.U8();
        const BYTE* name = in.Bytes(n);
        if (!key || !name)
            return dropped();
        const std::string text(reinterpret_cast<const char*>(name), n);
        if (files)
            files->OnRenameItem(key, text.c_str());
        return;
    }
    case CMD_STOC_DOC_DELETE_RESULT: {
        // A failed delete passes a null key to OnDeleteItem, in the same way the other failures
        // pass nulls.
        const BYTE* key = head.result ? nullptr : in.Bytes(kKeySize);
        if (!head.result && !key)
            return dropped();
        if (files)
            files->OnDeleteItem(key);
        return;
    }
    case CMD_STOC_DOC_MOVE_RESULT: {
        if (head.result) {
            if (files)
                files->OnMoveItem(nullptr, nullptr, nullptr);
            return;
        }
        // The three keys arrive back to back and are passed on in that order.
        const BYTE* keys = in.Bytes(3 * kKeySize);
        if (!keys)
            return dropped();
        if (files)
            files->OnMoveItem(keys, keys + kKeySize, keys + 2 * kKeySize);
        return;
    }
    case CMD_STOC_DOC_NEWFOLDER_RESULT: {
        if (head.result) {
            if (files)
                files->OnAddItem(nullptr, nullptr, nullptr);
            return;
        }
        const BYTE* key = in.Bytes(kKeySize);
        const BYTE* parent = in.Bytes(kKeySize);
        const BYTE n = in.U8();
        const BYTE* name = in.Bytes(n);
        if (!key || !parent || !name)
            return dropped();
        const std::string text(reinterpret_cast<const char*>(name), n);
        if (files)
            files->OnAddItem(key, parent, text.c_str());
        return;
    }
    case CMD_STOC_DOC_REFRESHLIST_RESULT: OnListChunk(head.result, data + kHeadSize, head.dataLen); return;
    default: g_TraceLog.Write("Receive is unknow cmd =%d\n", head.cmd); return;
    }
}

void CCmdMgr::OnListChunk(WORD result, const BYTE* payload, std::size_t length)
{
    IWBFileService* files;
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        files = m_files;
    }
    // Only a failed result bypasses the reassembly, and it hands on an empty list.
    if (result) {
        if (files)
            files->OnListItems(nullptr, 0);
        return;
    }
    ByteReader in(payload, length);
    // Read into 64 bits so that pos + n in the checks below cannot wrap around.
    const std::uint64_t total = in.U32();
    const std::uint64_t pos = in.U32();
    const WORD n = in.U16();
    const BYTE* chunk = in.Bytes(n);
    if (!chunk) {
        g_TraceLog.Write("CCmdMgr::InternalRefreshListResult() bad chunk of %u bytes\n", static_cast<unsigned>(length));
        return;
    }
    // Position 0 starts a new list and drops any list that was only partly received.
    if (pos == 0) {
        // A total over kListMax drops the list. Later chunks are then ignored until another chunk
        // at position 0 arrives.
        if (total > kListMax) {
            g_TraceLog.Write("CCmdMgr::InternalRefreshListResult() TotalSize=%llu refused\n",
                             static_cast<unsigned long long>(total));
            m_listValid = false;
            return;
        }
        // The buffer is reused and only grows, to at least kListStart bytes. Example: lists of
        // 3000 and then 500000 bytes share one 1 MiB buffer, while a 2 MiB list reallocates it.
        if (m_list.size() < std::max<std::uint64_t>(total, kListStart)) {
            if (total > kListStart) {
                g_TraceLog.Write("CCmdMgr::InternalRefreshListResult() TotalSize=%llu \n",
                                 static_cast<unsigned long long>(total));
            }
            m_list.assign(std::max<std::uint64_t>(total, kListStart), 0);
        }
        m_listTotal = total;
        m_listReceived = 0;
        m_listValid = true;
    }
    if (!m_listValid)
        return;
    // The server sends the list in order: a chunk that overlaps, leaves a gap or runs past
    // the total would hand on stale bytes from the reused buffer, so the list is dropped.
    if (pos != m_listReceived || pos + n > m_listTotal) {
        g_TraceLog.Write("CCmdMgr::InternalRefreshListResult() chunk dwpos=%llu, Datalen=%u after %zu of %zu dropped\n",
                         static_cast<unsigned long long>(pos), n, m_listReceived, m_listTotal);
        m_listValid = false;
        return;
    }
    std::memcpy(m_list.data() + pos, chunk, n);
    m_listReceived += n;
    g_TraceLog.Write("CCmdMgr::InternalRefreshListResult() Write Data TotalSize=%zu dwpos=%llu, Datalen=%u \n",
                     m_listTotal, static_cast<unsigned long long>(pos), n);
    // Example: for a total of 5000, the chunks at 0 with 4000 bytes and at 4000 with 1000 bytes
    // complete the list. Clearing m_listValid then makes any further chunk that is not at position
    // 0 be dropped rather than appended.
    if (m_listReceived == m_listTotal) {
        g_TraceLog.Write("CCmdMgr::InternalRefreshListResult() total=%zu, received=%zu begin deal\n", m_listTotal,
                         m_listReceived);
        m_listValid = false;
        if (files)
            files->OnListItems(m_list.data(), m_listReceived);
    }
}
