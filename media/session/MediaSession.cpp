/*
 * Runs one session on its own thread. Start stores the server and login values and launches
 * ThreadPro, which connects, sends the connect word (main session only) and the login, then loops:
 * receive, hand the message on, run the keep-alive and re-send checks. A failed connect or receive
 * marks the session lost, and the loop reconnects on a later turn. Stop and Interrupt share the
 * atomic stop flag, connected flag and socket handle with the thread, and Wake cuts a clock wait
 * short.
 */
#include "media/session/MediaSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "common/TraceLog.h"
#include "media/session/MdMessage.h"
#include "platform/ThreadName.h"
#include "platform/qtcpc/qtcpc.h"

namespace {

// The session whose thread this is, if any.
thread_local const CMediaSession* t_session = nullptr;

}  // namespace

CMediaSession::CMediaSession(IMdSessionHandler* pHandler, bool bFull, const char* szClass)
    : m_pHandler(pHandler), m_bFull(bFull), m_strClass(szClass ? szClass : "CMediaSession")
{}

CMediaSession::~CMediaSession()
{
    Stop();
}

void CMediaSession::SetOptions(const ST_MD_SESSION_OPTIONS& options)
{
    m_options = options;
}

qv::IClock& CMediaSession::Clock() const
{
    return m_options.pClock ? *m_options.pClock : qv::DefaultClock();
}

std::string CMediaSession::ServerIP() const
{
    std::lock_guard<std::mutex> guard(m_serverLock);
    return m_szServerIP;
}

BOOL CMediaSession::Start(WORD wLocalMediaID, const char* szServerIP, WORD wServerPort, DWORD dwPassword)
{
    {
        std::lock_guard<std::mutex> guard(m_serverLock);
        m_wLocalMediaID = wLocalMediaID;
        // Zeroing first and copying at most 15 bytes always leaves the 16-byte buffer terminated;
        // a null IP gives an empty string.
        std::memset(m_szServerIP, 0, sizeof(m_szServerIP));
        if (szServerIP)
            std::strncpy(m_szServerIP, szServerIP, sizeof(m_szServerIP) - 1);
        m_wServerPort = wServerPort;
        m_dwPassword = dwPassword;
    }
    // The flags are reset before any thread is made, so a Start after Stop runs a fresh loop
    // instead of ending at once.
    m_bStop = false;
    m_bConnected = false;
    // A running session keeps its thread and takes the new values at its next Connect, which
    // copies them under m_serverLock; Stop joins the thread, so after Stop a new thread starts
    // here.
    if (!m_thread.joinable())
        m_thread = std::thread([this] {
            t_session = this;
            qv::SetCurrentThreadName("MediaSession");
            ThreadPro();
        });
    return m_thread.joinable() ? TRUE : FALSE;
}

bool CMediaSession::IsSessionThread() const
{
    return t_session == this;
}

void CMediaSession::Stop()
{
    const char* name = m_strClass.c_str();
    WriteTraceLevel(TRACE_LEVEL_INFO, "%s::CloseSocket\n", name);
    const bool connection = m_hSocket.load() != 0;
    if (connection)
        WriteTraceLevel(TRACE_LEVEL_INFO, "%s::CloseSocket qtcpc_disconnect\n", name);
    // Interrupt shuts the connection so that a receive or send blocked on the thread returns and
    // the thread sees the stop flag before join waits for it.
    Interrupt();
    if (connection)
        WriteTraceLevel(TRACE_LEVEL_INFO, "%s::CloseSocket StopThread\n", name);
    if (m_thread.joinable())
        m_thread.join();
    if (connection)
        WriteTraceLevel(TRACE_LEVEL_INFO, "%s::CloseSocket qtcpc_closesocket\n", name);
    // The handle is closed only after the thread has ended, so the loop never uses a closed
    // handle.
    CloseHandle();
}

void CMediaSession::Interrupt()
{
    m_bConnected = false;
    m_bStop = true;
    Wake();
    std::uint32_t handle = m_hSocket.load();
    // This only disconnects; the handle stays in m_hSocket until CloseHandle closes it.
    if (handle)
        qtcpc_Disconnect(handle);
}

void CMediaSession::Wake()
{
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        ++m_wakeCount;
    }
    m_wake.notify_all();
}

void CMediaSession::CloseHandle()
{
    // exchange(0) hands a given handle to exactly one caller, so Stop and the thread's Connect
    // never both close it.
    std::uint32_t handle = m_hSocket.exchange(0);
    if (handle) {
        qtcpc_Disconnect(handle);
        qtcpc_CloseSocket(&handle);
    }
}

BOOL CMediaSession::Send(const void* pData, int nLength)
{
    // A session that is disconnected but not stopping still tries the current handle, and a zero
    // handle counts as a send of -1 bytes.
    if (!m_bConnected && m_bStop)
        return FALSE;
    std::uint32_t handle = m_hSocket.load();
    int sent = handle ? qtcpc_Send(handle, pData, nLength) : -1;
    if (sent != nLength) {
        // The transport drops a connection whose send went out short; the session
        // thread reconnects on its next turn.
        m_bConnected = false;
        WriteTraceLevel(TRACE_LEVEL_INFO, "%s::Send short %d of %d\n", m_strClass.c_str(), sent, nLength);
        return FALSE;
    }
    return TRUE;
}

void CMediaSession::NoteResend()
{
    m_dwLastResend = Clock().TickMs();
}

// Unsigned subtraction keeps this right across a tick wrap. Example: dwStart 1000, dwMs 2000, now
// 1500 gives passed 500 and left 1500; with nPollMs 0 the wait is 1500, with nPollMs 100 it is
// 100.
int CMediaSession::ClockWaitMs(DWORD dwStart, DWORD dwMs, DWORD now) const
{
    const DWORD passed = now - dwStart;
    if (passed >= dwMs)
        return 0;
    const DWORD left = dwMs - passed;
    const int limit = m_options.nPollMs > 0 ? m_options.nPollMs : std::numeric_limits<int>::max();
    return static_cast<int>(std::min<DWORD>(left, static_cast<DWORD>(limit)));
}

void CMediaSession::WaitClock(DWORD dwStart, DWORD dwMs)
{
    qv::IClock& clock = Clock();
    std::unique_lock<std::mutex> lock(m_waitLock);
    while (!m_bStop) {
        const int ms = ClockWaitMs(dwStart, dwMs, clock.TickMs());
        if (ms <= 0)
            break;
        // Wake counts under the lock, after stopping set its flag: either is seen here or
        // ends the wait.
        const std::uint64_t woken = m_wakeCount;
        m_wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_bStop || m_wakeCount != woken; });
    }
}

// Any earlier handle is closed first, so each attempt uses a new socket; the values are copied
// under the lock so a concurrent Start cannot change them mid-attempt.
bool CMediaSession::Connect()
{
    CloseHandle();
    std::string ip;
    WORD port, id;
    DWORD password;
    {
        std::lock_guard<std::mutex> guard(m_serverLock);
        ip = m_szServerIP;
        port = m_wServerPort;
        id = m_wLocalMediaID;
        password = m_dwPassword;
    }
    std::uint32_t handle = qtcpc_CreateSocket();
    if (!handle)
        return false;
    // Known before the attempt, so that stopping can abort a connect to a server that
    // does not answer instead of waiting for it to time out.
    m_hSocket = handle;
    // The stop flag is checked on both sides of the blocking connect, so a Stop during the attempt
    // closes the new socket instead of leaving a connected session.
    if (m_bStop || !qtcpc_Connect(handle, ip.c_str(), port) || m_bStop) {
        CloseHandle();
        return false;
    }
    m_bConnected = true;
    // Only the login's Send result decides what Connect returns.
    if (m_bFull) {
        auto magic = CMdMessage::ConnectMagic();
        qtcpc_Send(handle, magic.data(), static_cast<int>(magic.size()));
    }
    auto login = CMdMessage::Login(id, password);
    return Send(login.data(), static_cast<int>(login.size())) != FALSE;
}

// Example: with the last answer at tick 0 and now at 25000, both gaps exceed their limits and one
// REQUEST_MD_ACTIVE goes out; the next may go only once now passes 26000.
void CMediaSession::AfterReceive()
{
    qv::IClock& clock = Clock();
    DWORD now = clock.TickMs();
    if (now - m_dwLastActiveAnswer.load() > kActiveAnswerMs && now - m_dwLastActiveSent.load() > kActiveRepeatMs) {
        m_dwLastActiveSent = now;
        auto active = CMdMessage::Active();
        Send(active.data(), static_cast<int>(active.size()));
    }
    if (m_bResendNeeded && clock.TickMs() - m_dwLastResend.load() > kResendMs) {
        NoteResend();
        m_pHandler->ResendAVList();
    }
}

void CMediaSession::ThreadPro()
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "%s::ThreadPro Begin\r\n", m_strClass.c_str());
    m_recvBuffer.resize(MD_RECV_BUFFER);
    while (!m_bStop) {
        if (!m_bConnected) {
            // A failed connect waits dwRetryMs of clock time in every session, but only the main
            // session tells its owner.
            if (!Connect()) {
                DWORD failed = Clock().TickMs();
                if (m_bFull && !m_bStop)
                    m_pHandler->OnSessionDown();
                WaitClock(failed, m_options.dwRetryMs);
                continue;
            }
        }
        std::uint32_t handle = m_hSocket.load();
        int timeout = m_options.nRecvTimeoutMs;
        int n = qtcpc_RecvTimeoutEx(handle, m_recvBuffer.data(), MD_RECV_BUFFER, timeout / 1000, timeout % 1000);
        // The main session pauses dwRetryMs after a lost connection; another session tries to
        // reconnect on the next turn.
        if (n < 0) {
            m_bConnected = false;
            if (m_bFull) {
                DWORD lost = Clock().TickMs();
                if (!m_bStop)
                    m_pHandler->OnSessionDown();
                WaitClock(lost, m_options.dwRetryMs);
            }
            continue;
        }
        // A zero result passes nothing on, but the keep-alive and re-send checks still run.
        if (n > 0) {
            ST_MD_MESSAGE msg;
            // Keep-alive answers only update the answer tick; every other receive, readable or
            // not, goes to the owner unchanged.
            if (CMdMessage::Read(m_recvBuffer.data(), n, msg) == MdRead::Ok && msg.wCmdID == RESPONSE_MD_ACTIVE)
                m_dwLastActiveAnswer = Clock().TickMs();
            else
                m_pHandler->ProcessRecvData(m_recvBuffer.data(), n);
        }
        if (!m_bStop && m_bConnected)
            AfterReceive();
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "%s::ThreadPro End\r\n", m_strClass.c_str());
}
