/*
 * Drives one server connection. Connect makes a CNetMgr link and starts the command thread, and
 * SetLogin asks that thread to log in. The thread polls received messages, answers a disconnect
 * with a new link and a fresh login, sends keep-alives, and repeats an unanswered receive request.
 * The link is a shared_ptr swapped under m_linkLock, and m_linkLoginSent ties a login to the link
 * it went out on, so stream data never goes out on a link without one. Received stream pieces go
 * to the receiver and, together with the current header, to the owner's record sink.
 */
#include "streaming/NetManager.h"

#include <algorithm>

#include "common/TraceLog.h"
#include "platform/Clock.h"
#include "platform/LittleEndian.h"
#include "streaming/NSSBufferAllocator.h"
#include "streaming/NetMgr.h"
#include "streaming/QVStream.h"
#include "streaming/StreamFormats.h"
#include "streaming/StreamSettings.h"

namespace {
// How long the command thread waits for a message before it looks at its events and timers.
constexpr std::uint32_t kPollMs = 20;
}  // namespace

CNetManager::CNetManager(IStreamNotify* notify, DWORD retryMs) : m_notify(notify), m_retryMs(retryMs) {}

CNetManager::~CNetManager()
{
    Disconnect();
}

void CNetManager::Link(IStreamReceiver* receiver, IStreamOwner* owner)
{
    m_receiver = receiver;
    m_owner = owner;
}

std::shared_ptr<CNetMgr> CNetManager::CurrentLink()
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    // Returned by copy, so the caller keeps the link alive even if ReplaceLink swaps it out
    // meanwhile.
    return m_link;
}

void CNetManager::ReplaceLink(std::shared_ptr<CNetMgr> link)
{
    std::shared_ptr<CNetMgr> old;
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        old = std::move(m_link);
        m_link = std::move(link);
        m_linkLoginSent = false;
    }
    // Closed outside the lock so a slow close does not hold up senders; the new link starts with
    // its login unsent.
    if (old)
        old->CloseConnect();
}

bool CNetManager::LinkUp()
{
    const auto link = CurrentLink();
    return link && link->IsUp();
}

void CNetManager::MarkLoginSent(const std::shared_ptr<CNetMgr>& link)
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    // A login sent on a link that has since been replaced does not open the new link for stream
    // data.
    if (m_link == link)
        m_linkLoginSent = true;
}

void CNetManager::LogIn(const std::shared_ptr<CNetMgr>& link)
{
    if (SendLogin())
        MarkLoginSent(link);
}

void CNetManager::StopThread()
{
    m_stop.Set();
    if (m_thread.joinable())
        m_thread.join();
}

BOOL CNetManager::Connect(const char* ip, WORD port)
{
    if (ip == nullptr || port == 0)
        return FALSE;
    m_address = ip;
    m_port = port;
    m_login.Reset();
    m_relogin.Reset();
    m_requestRepeat.Reset();
    // The thread is stopped before the link is swapped, so it never polls a link being replaced. A
    // failed Start returns with neither link nor thread.
    StopThread();
    ReplaceLink(nullptr);
    auto link = std::make_shared<CNetMgr>(m_retryMs);
    if (!link->Start(m_address.c_str(), m_port))
        return FALSE;
    ReplaceLink(std::move(link));
    m_relogin.Reset();
    // m_stop must be cleared before the thread starts, or its first check would end it. StopThread
    // has joined any old thread, so a new one is made here.
    m_stop.Reset();
    if (!m_thread.joinable())
        m_thread = std::thread([this] { ThreadProc(); });
    return m_thread.joinable() ? TRUE : FALSE;
}

BOOL CNetManager::SetLogin(WORD userId, DWORD password)
{
    m_userId = userId;
    m_password = password;
    m_loginTick = qv::GetTickCount();
    // m_loginRestart makes the thread restart its reconnect count and pacing from m_loginTick on
    // its next pass. The login itself goes out only once the link is up.
    m_loginRestart = true;
    m_login.Set();
    return TRUE;
}

BOOL CNetManager::Disconnect()
{
    m_sendAllowed = false;
    m_requestAnswered = false;
    m_login.Reset();
    m_relogin.Reset();
    m_requestRepeat.Reset();
    StopThread();
    // The command thread's own state, written only once that thread has ended.
    m_reloginPending = false;
    ReplaceLink(nullptr);
    m_loggedIn = false;
    m_streamOpen = false;
    m_recvRequested = false;
    m_activeSent = false;
    m_header.clear();
    m_headerCopyDue = true;
    return TRUE;
}

bool CNetManager::SendMessage(const std::vector<BYTE>& message)
{
    const auto link = CurrentLink();
    return link && !message.empty() && link->SendData(message.data(), static_cast<int>(message.size()));
}

bool CNetManager::SendLogin()
{
    return SendMessage(qvstream::MakeLogin(m_userId, m_password));
}

BOOL CNetManager::ReqStartRecMediaData(BOOL bRec, WORD srcId, DWORD srcPassword)
{
    m_srcId = srcId;
    m_srcPassword = srcPassword;
    WriteTraceLevel(TRACE_LEVEL_INFO, "Net ReqStartRecMediaData bRec=%d, SrcId=%d\n", bRec ? 1 : 0, srcId);
    return SendMessage(qvstream::MakeStartRecv(srcId, srcPassword, bRec != 0)) ? TRUE : FALSE;
}

BOOL CNetManager::SendStreamData(BYTE kind, BYTE version, const BYTE* data, DWORD length, BOOL first, BOOL last)
{
    std::shared_ptr<CNetMgr> link;
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        // Only a link whose login was sent by this object is used, so a fresh link after a
        // reconnect sends nothing until LogIn marks it.
        if (m_linkLoginSent)
            link = m_link;
    }
    // Before its link's login even the header waits: the command thread sends it after the login.
    if (!link || (!m_sendAllowed && kind != qvstream::STREAM_KIND_HEADER))
        return FALSE;
    // One message at a time is built and sent, so callers on different threads do not interleave
    // sends on the link.
    std::lock_guard<std::mutex> lock(m_sendLock);
    const auto message = qvstream::MakeStreamData(kind, version, data, length, first != 0, last != 0);
    return !message.empty() && link->SendData(message.data(), static_cast<int>(message.size())) ? TRUE : FALSE;
}

void CNetManager::Notify(int event, int value)
{
    if (m_notify)
        m_notify->OnNetEvent(event, value);
}

void CNetManager::SendKeepAlive()
{
    const auto link = CurrentLink();
    const std::uint32_t now = qv::GetTickCount();
    // Sent only on an up link after a successful login, and then at most once per NetActiveTime
    // ms.
    if (!link || !link->IsUp() || !m_loggedIn || (m_activeSent && now - m_lastActive < StreamConfig().NetActiveTime))
        return;
    if (SendMessage(qvstream::MakeActive())) {
        m_lastActive = now;
        m_activeSent = true;
        WriteTraceLevel(TRACE_LEVEL_DETAIL, "ppppppppppppppppppppp pppppppppppppppppp Send Active Time =%u \n", now);
    }
}

void CNetManager::InternalReConnect()
{
    auto link = std::make_shared<CNetMgr>(m_retryMs);
    if (!link->Start(m_address.c_str(), m_port)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CNetManager::InternalReConnect() Failed \n");
        link.reset();
    }
    ReplaceLink(std::move(link));
}

void CNetManager::ThreadProc()
{
    for (;;) {
        if (m_stop.IsSet()) {
            WriteTraceLevel(TRACE_LEVEL_INFO, "CNetManager::ThreadProc() Wait stop event and exit\n");
            WriteTraceLevel(TRACE_LEVEL_INFO, "CNetManager::ThreadProc() Thread of cmdMgr Exit\n");
            return;
        }
        // exchange clears the request, so one SetLogin restarts the pacing only once.
        if (m_loginRestart.exchange(false)) {
            m_reconnectCount = 0;
            m_lastStep = m_loginTick.load();
        }
        auto link = CurrentLink();
        const bool up = link && link->IsUp();
        const std::uint32_t now = qv::GetTickCount();
        if (m_relogin.IsSet()) {
            // When the link is back up, the thread logs in again and resends the stream header if
            // a stream is open. It also repeats the receive request and arms the repeat timer
            // until the server answers.
            if (up) {
                m_reconnectCount = 0;
                LogIn(link);
                m_relogin.Reset();
                m_reloginPending = true;
                WriteTraceLevel(TRACE_LEVEL_INFO, "Reconnect Success and send login packet again +++++++++++\n");
                if (IStreamOwner* owner = m_owner.load(); m_streamOpen && owner) {
                    WriteTraceLevel(TRACE_LEVEL_INFO, "Disconnect and reconnect Success  and Send head data again \n");
                    owner->SendHeaderAgain();
                }
                if (m_recvRequested) {
                    WriteTraceLevel(TRACE_LEVEL_INFO, "Disconnect and reconnect success, and send ReqRec again \n");
                    ReqStartRecMediaData(TRUE, m_srcId, m_srcPassword);
                    m_lastRequest = now;
                    m_requestAnswered = false;
                    m_requestRepeat.Set();
                }
            } else if (now - m_lastStep > std::min<std::uint32_t>(m_reconnectCount * 8000u, 16000u)) {
                Notify(NET_EVENT_RECONNECTING, 2);
                ++m_reconnectCount;
                m_lastStep = now;
                WriteTraceLevel(TRACE_LEVEL_INFO, "CNetManager::ThreadProc() Start reconnect tick=%u, count=%d\n", now,
                                m_reconnectCount);
            }
        }
        if (m_login.IsSet()) {
            if (up) {
                m_login.Reset();
                LogIn(link);
                // A stream opened before the login had its header held back.
                if (IStreamOwner* owner = m_owner.load(); m_streamOpen && owner)
                    owner->SendHeaderAgain();
            } else if (now - m_lastStep > std::min<std::uint32_t>((m_reconnectCount + 1) * 8000u, 16000u)) {
                ++m_reconnectCount;
                m_lastStep = now;
                WriteTraceLevel(TRACE_LEVEL_INFO, "CNetManager::ThreadProc() First connect tick=%u count=%d\n", now,
                                m_reconnectCount);
            }
        }
        // Received messages: the first wait is the thread's pace, the rest are taken as they are.
        bool lost = false;
        for (std::uint32_t wait = kPollMs; link && !lost; wait = 0) {
            CPoolBuffer* buffer = link->Pool().GetBusyBuffer(wait);
            if (buffer == nullptr)
                break;
            SendKeepAlive();
            // A zero-length buffer marks the server closing the link. The 50 ms wait on m_stop
            // lets a Disconnect in progress end the thread before a reconnect starts.
            if (buffer->Length() == 0) {
                link->Pool().AddFreeBuffer(buffer);
                if (m_stop.Wait(50))
                    break;
                WriteTraceLevel(TRACE_LEVEL_INFO, "Thread of cmdMgr receive Disconnect of server\n");
                Notify(NET_EVENT_DISCONNECTED, 0);
                m_reconnectCount = 0;
                m_lastStep = qv::GetTickCount();
                m_reloginPending = false;
                m_loggedIn = false;
                m_sendAllowed = false;
                m_login.Reset();
                // Swaps the lost link for a new one and arms m_relogin, so later passes log in
                // once it is up. InternalReConnect leaves no link when Start fails.
                InternalReConnect();
                m_relogin.Set();
                lost = true;
                break;
            }
            DealCmdData(buffer->Data(), buffer->Length());
            link->Pool().AddFreeBuffer(buffer);
        }
        if (!link)
            m_stop.Wait(kPollMs);
        SendKeepAlive();
        // Frame memory of a burst goes back once the streams have been quiet a while.
        CNSSBufferAllocator::Library().TrimIfIdle();
        if (m_requestRepeat.IsSet()) {
            if (m_requestAnswered) {
                m_requestRepeat.Reset();
            } else if (qv::GetTickCount() - m_lastRequest >= kRequestRepeatMs) {
                ReqStartRecMediaData(TRUE, m_srcId, m_srcPassword);
                m_lastRequest = qv::GetTickCount();
                WriteTraceLevel(TRACE_LEVEL_INFO, "Disconnect and reconnect success, and send ReqRec again time=%u\n",
                                m_lastRequest);
            }
        }
    }
}

void CNetManager::DealCmdData(const BYTE* data, std::size_t length)
{
    if (data == nullptr || length == 0) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "CNetManager::DealCmdData() Recieve Error Data dataLen=%zu\n", length);
        return;
    }
    // The first byte is the command; the handled commands read their result from the bytes after
    // it.
    switch (data[0]) {
    case qvstream::CMD_ACTIVE:
        WriteTraceLevel(TRACE_LEVEL_DETAIL, "Receive Active Packet time=%u\n", qv::GetTickCount());
        break;
    case qvstream::CMD_STREAM_DATA: OnStreamData(data, length); break;
    case qvstream::CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA:
        if (length < 2) {
            WriteTraceLevel(TRACE_LEVEL_INFO, "Receive Error of CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA Datalen=%zu\n",
                            length);
        } else if (data[1] == 1) {
            m_sendAllowed = true;
            WriteTraceLevel(TRACE_LEVEL_INFO, "CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA      Start send Success \n");
        } else if (data[1] == 0) {
            m_sendAllowed = false;
            WriteTraceLevel(TRACE_LEVEL_INFO, "CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA     Stop send Success \n");
        } else {
            WriteTraceLevel(TRACE_LEVEL_INFO, "Receive Unknow Result \n");
        }
        break;
    case qvstream::CMD_RESPONSE_LOGIN_SCREEN_SERVER: OnLoginResponse(data, length); break;
    case qvstream::CMD_RESPONSE_START_RECV_SCREEN_DATA:
        // Needs the command byte and a little-endian 16-bit result. A non-zero result restarts the
        // repeat interval from now.
        if (length <= 2) {
            WriteTraceLevel(TRACE_LEVEL_INFO, "Receive Error of CMD_RESPONSE_START_RECV_SCREEN_DATA Datalen=%zu\n",
                            length);
        } else if (qv::GetLe16(data + 1) == 0) {
            m_requestAnswered = true;
        } else {
            m_requestAnswered = false;
            m_lastRequest = qv::GetTickCount();
            WriteTraceLevel(TRACE_LEVEL_INFO, "CMD_RESPONSE_START_RECV_SCREEN_DATA Response is Error =%d \n",
                            qv::GetLe16(data + 1));
        }
        break;
    default: WriteTraceLevel(TRACE_LEVEL_INFO, "Receive is unknow cmd =%d\n", data[0]); break;
    }
}

void CNetManager::OnLoginResponse(const BYTE* data, std::size_t length)
{
    if (length <= 2) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "Receive Error of CMD_RESPONSE_LOGIN_SCREEN_SERVER Datalen=%zu\n", length);
        return;
    }
    const WORD error = qv::GetLe16(data + 1);
    if (error != 0) {
        Notify(NET_EVENT_LOGIN_FAILED, error);
        WriteTraceLevel(TRACE_LEVEL_ERROR, "Login MediaServer Failed Error=%d \n", error);
        return;
    }
    m_loggedIn = true;
    // m_reloginPending, set by the thread's relogin, decides which success the notifier hears.
    if (m_reloginPending) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "RecConnect Login Server is OK\n");
        Notify(NET_EVENT_RELOGIN_OK, 0);
    } else {
        Notify(NET_EVENT_LOGIN_OK, 0);
        WriteTraceLevel(TRACE_LEVEL_INFO, "Login MediaServer Success \n");
    }
}

void CNetManager::OnStreamData(const BYTE* data, std::size_t length)
{
    IStreamReceiver* const receiver = m_receiver.load();
    if (receiver == nullptr || length < qvstream::kStreamDataPrefix)
        return;
    const BYTE* payload = data + qvstream::kStreamDataPrefix;
    const std::size_t payloadLength = length - qvstream::kStreamDataPrefix;
    // data[1] is the stream kind and the payload starts at kStreamDataPrefix; empty media pieces
    // are not passed on.
    switch (data[1]) {
    case qvstream::STREAM_KIND_AUDIO:
    case qvstream::STREAM_KIND_VIDEO:
    case qvstream::STREAM_KIND_VIDEO_KEY:
        if (payloadLength > 0) {
            receiver->OnData(payload, payloadLength);
            ForwardRecord(payload, payloadLength);
        }
        break;
    case qvstream::STREAM_KIND_HEADER: {
        receiver->Open(payload, payloadLength);
        // At most kMaxKeptHeader bytes are kept and compared, so a repeated header does not
        // trigger a new copy to the record sink.
        const BYTE* const end = payload + std::min(payloadLength, qvstream::kMaxKeptHeader);
        // A new stream's header goes to the record sink before its first piece: pieces
        // behind the old header would replay through the old stream's decoders.
        if (!std::equal(payload, end, m_header.begin(), m_header.end())) {
            m_header.assign(payload, end);
            m_headerCopyDue = true;
        }
        break;
    }
    default: break;
    }
}

void CNetManager::ForwardRecord(const BYTE* payload, std::size_t length)
{
    IStreamOwner* const owner = m_owner.load();
    if (owner == nullptr)
        return;
    const std::uint32_t now = qv::GetTickCount();
    // The header copy goes first when it is new, or once every RecKeyInternal ms. It counts as
    // done only when the owner accepts it, so a refused copy is tried again with the next piece;
    // the piece itself goes as kind 0 either way.
    if (!m_header.empty() && (m_headerCopyDue || now - m_lastHeaderCopy >= StreamConfig().RecKeyInternal) &&
        owner->ForwardRecord(1, m_header.data(), static_cast<DWORD>(m_header.size()))) {
        m_lastHeaderCopy = now;
        m_headerCopyDue = false;
    }
    owner->ForwardRecord(0, payload, static_cast<DWORD>(length));
}
