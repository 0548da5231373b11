/*
 * Runs one qtcpc connection on a receive thread. StartConnect resets the events and starts
 * ThreadProc, which connects through ConnectServer and OpenConnect and then queues each received
 * message. SendData sends from the caller's thread once m_bStart is set. CloseConnect stops every
 * wait, joins the thread and only then closes the socket. m_handle and m_closing are shared under
 * m_handleLock.
 */
#include "whiteboard/NetMgr.h"

#include <utility>

#include "common/TraceLog.h"
#include "platform/qtcpc/qtcpc.h"

CNetMgr::CNetMgr(DWORD retryMs, std::function<void()> onChange) : m_retryMs(retryMs), m_onChange(std::move(onChange)) {}

CNetMgr::~CNetMgr()
{
    CloseConnect();
}

int CNetMgr::StartConnect(const char* address, WORD port)
{
    if (!address || port == 0)
        return 0;
    m_address = address;
    m_port = port;
    m_queue.ResetStopEvent();
    m_exit.Reset();
    m_retry.Reset();
    {
        std::lock_guard<std::mutex> lock(m_handleLock);
        // Cleared so that a connect after an earlier CloseConnect may create a socket again.
        m_closing = false;
    }
    m_bStart = false;
    return StartThread() ? 1 : 0;
}

int CNetMgr::OpenConnect()
{
    std::uint32_t handle;
    {
        std::lock_guard<std::mutex> lock(m_handleLock);
        if (m_handle) {
            qtcpc_Disconnect(m_handle);
            qtcpc_CloseSocket(&m_handle);
            m_handle = 0;
        }
        // Checked under the same lock CloseConnect sets it under, so no new socket is made once
        // closing has begun.
        if (m_closing)
            return 0;
        m_handle = qtcpc_CreateSocket();
        if (!m_handle)
            return 0;
        handle = m_handle;
    }
    // CloseConnect may shut the handle down meanwhile, which ends the attempt.
    if (!qtcpc_Connect(handle, m_address.c_str(), m_port)) {
        std::lock_guard<std::mutex> lock(m_handleLock);
        // The socket is closed only if m_handle still names this attempt's socket.
        if (m_handle == handle) {
            qtcpc_CloseSocket(&m_handle);
            m_handle = 0;
        }
        return 0;
    }
    m_bStart = true;
    g_TraceLog.Write("CNetMgr::OpenConnect(%s, %d) Success\n", m_address.c_str(), m_port);
    if (m_onChange)
        m_onChange();
    return 1;
}

int CNetMgr::ConnectServer()
{
    for (DWORD attempt = 1;; ++attempt) {
        if (OpenConnect())
            return 1;
        // The 1 ms wait only checks for a stop between attempts.
        if (m_exit.Wait(1)) {
            g_TraceLog.Write("ConnectServer() get evStop and exit \n");
            return 0;
        }
        if (attempt >= kMaxAttempts)
            return 0;
        // CloseConnect sets m_retry and cuts this wait short; with the default 8000 ms, a failed
        // attempt 3 leads to attempt 4 about 8 s later.
        m_retry.Wait(m_retryMs);
        if (m_exit.IsSet())
            return 0;
        g_TraceLog.Write("CNetMgr::ConnectServer() connect is Faile and try connect again count=%u\n", attempt);
    }
}

int CNetMgr::ThreadProc()
{
    if (!ConnectServer()) {
        g_TraceLog.Write("CNetMgr::ThreadProc()  connect Data Server Failed  and exit\n");
        return 0;
    }
    std::uint32_t handle;
    {
        std::lock_guard<std::mutex> lock(m_handleLock);
        handle = m_handle;
    }
    while (!m_exit.Wait(0)) {
        CDataBuffer* buffer = m_queue.GetFreeBuffer(qv::kInfinite);
        if (!buffer)
            return 0;
        const int n = qtcpc_Recv(handle, buffer->GetData(), static_cast<int>(buffer->GetCapacity()));
        // Any result under 4 bytes, including 0 and errors, is taken as the end of the connection.
        if (n >= 4) {
            buffer->SetLength(static_cast<DWORD>(n));
            m_queue.PutDataBuffer(buffer);
            if (m_onChange)
                m_onChange();
            continue;
        }
        // exchange makes the empty end buffer go out once, and only if the link had been up;
        // otherwise the buffer goes back to the free list.
        const bool wasStarted = m_bStart.exchange(false);
        if (wasStarted) {
            buffer->SetLength(0);
            m_queue.PutDataBuffer(buffer);
            if (m_onChange)
                m_onChange();
        } else {
            m_queue.PutFreeBuffer(buffer);
        }
        g_TraceLog.Write("CNetMgr receive Disconnet msg m_bStart=%d\n", wasStarted ? 1 : 0);
        return 0;
    }
    g_TraceLog.Write("CNetMgr::ThreadProc() Receive Exit msg and eixt \n");
    return 0;
}

int CNetMgr::SendData(const void* p, int size)
{
    std::uint32_t handle;
    {
        std::lock_guard<std::mutex> lock(m_handleLock);
        handle = m_handle;
    }
    if (handle && m_bStart) {
        const int result = qtcpc_Send(handle, p, size);
        if (result > 0)
            return 1;
        g_TraceLog.Write("CNetMgr::SendData()  Failed  size=%d result=%d \n", size, result);
        return 0;
    }
    g_TraceLog.Write("CNetMgr::SendData() Failed socket=%u, bStart=%d, datalen=%d\n", handle, m_bStart ? 1 : 0, size);
    return 0;
}

int CNetMgr::CloseConnect()
{
    m_exit.Set();
    m_retry.Set();
    {
        std::lock_guard<std::mutex> lock(m_handleLock);
        m_closing = true;
        // Disconnect breaks a blocking connect or receive on the thread.
        if (m_handle)
            qtcpc_Disconnect(m_handle);
    }
    m_queue.SetStopEvent();
    // The socket is closed only after the join, so the thread never uses a closed handle.
    JoinThread();
    {
        std::lock_guard<std::mutex> lock(m_handleLock);
        if (m_handle)
            qtcpc_CloseSocket(&m_handle);
        m_handle = 0;
    }
    m_bStart = false;
    g_TraceLog.Write("CNetMgr::CloseConnect() Ok\n");
    return 1;
}
