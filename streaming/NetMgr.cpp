/*
 * Runs one link's receive thread. Start records the address, clears the stop flags and starts the
 * thread. The thread connects, retrying until stopped, then reads into free pool buffers and
 * queues each one as filled. On a receive error or closure while the link is up, it queues a
 * zero-length buffer so the consumer sees the end, then returns. SendData writes on the current
 * socket from any thread. CloseConnect stops, joins and then closes the socket.
 */
#include "streaming/NetMgr.h"

#include <cerrno>

#include "common/TraceLog.h"
#include "platform/qtcpc/qtcpc.h"
#include "streaming/StreamFormats.h"

CNetMgr::CNetMgr(DWORD retryMs) : m_retryMs(retryMs) {}

CNetMgr::~CNetMgr()
{
    CloseConnect();
}

bool CNetMgr::Start(const char* ip, WORD port)
{
    if (ip == nullptr || port == 0)
        return false;
    m_address = ip;
    m_port = port;
    m_pool.ResetStop();
    m_stop.Reset();
    m_wait.Reset();
    m_bStart = false;
    // Only one receive thread runs per link; a thread that is still joinable is left as it is.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { ThreadProc(); });
    return true;
}

bool CNetMgr::OpenConnect()
{
    // The earlier socket is taken out of m_handle before it is closed, so a concurrent SendData
    // finds 0 rather than a handle being closed.
    std::uint32_t handle = m_handle.exchange(0);
    if (handle != 0) {
        qtcpc_Disconnect(handle);
        qtcpc_CloseSocket(&handle);
    }
    handle = qtcpc_CreateSocket();
    if (handle == 0)
        return false;
    if (!qtcpc_Connect(handle, m_address.c_str(), m_port)) {
        qtcpc_CloseSocket(&handle);
        return false;
    }
    const qvstream::Bytes hello = qvstream::MakeHello();
    qtcpc_Send(handle, hello.data(), static_cast<int>(hello.size()));
    // The handle is published before m_bStart, and SendData checks both, so data is sent only on a
    // connected socket that has had its hello.
    m_handle = handle;
    m_bStart = true;
    WriteTraceLevel(TRACE_LEVEL_INFO, "CNetMgr::OpenConnect(%s, %d) Success\n", m_address.c_str(), m_port);
    return true;
}

bool CNetMgr::ConnectServer()
{
    for (int attempt = 1;; ++attempt) {
        if (OpenConnect())
            return true;
        if (m_stop.IsSet()) {
            WriteTraceLevel(TRACE_LEVEL_INFO, "ConnectServer() get evStop and exit \n");
            return false;
        }
        if (attempt == 1000000) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "CNetMgr::ConnectServer() is Try 10 Times and Failed\n");
            return false;
        }
        // CloseConnect sets m_wait, so a stop cuts this pause short instead of waiting the full
        // retry interval.
        m_wait.Wait(m_retryMs);
        if (m_stop.IsSet()) {
            WriteTraceLevel(TRACE_LEVEL_INFO, "ConnectServer() get evStop and exit \n");
            return false;
        }
        WriteTraceLevel(TRACE_LEVEL_INFO, "CNetMgr::ConnectServer() connect is Faile and try connect again count=%d\n",
                        attempt);
    }
}

void CNetMgr::ThreadProc()
{
    if (!ConnectServer()) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CNetMgr::ThreadProc()  connect Data Server Failed  and exit\n ");
        return;
    }
    while (!m_stop.IsSet()) {
        // Waiting 500 ms at a time lets the loop see a stop even while the consumer holds every
        // buffer.
        CPoolBuffer* buffer = m_pool.GetFreeBuffer(500);
        if (buffer == nullptr) {
            if (!m_stop.IsSet())
                WriteTraceLevel(TRACE_LEVEL_INFO, "CNetMgr::ThreadProc()  buffer full \n");
            continue;
        }
        const int n = qtcpc_Recv(m_handle.load(), buffer->Data(), static_cast<int>(buffer->Capacity()));
        if (n <= 0) {
            WriteTraceLevel(TRACE_LEVEL_INFO, "CNetMgr receive Disconnet msg m_bStart=%d, nRecResult=%d error=%d\n",
                            m_bStart.load() ? 1 : 0, n, errno);
            // The exchange queues the end marker at most once, and only for a link that was up;
            // after CloseConnect cleared m_bStart, the buffer goes back to the free list.
            if (m_bStart.exchange(false)) {
                buffer->SetLength(0);
                m_pool.AddBusyBuffer(buffer);
            } else {
                m_pool.AddFreeBuffer(buffer);
            }
            WriteTraceLevel(TRACE_LEVEL_INFO, "CNetMgr Thread Exit m_bStart=%d\n", 0);
            return;
        }
        buffer->SetLength(static_cast<DWORD>(n));
        m_pool.AddBusyBuffer(buffer);
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CNetMgr::ThreadProc() Receive Exit msg and eixt \n");
}

bool CNetMgr::SendData(const void* data, int length)
{
    const std::uint32_t handle = m_handle.load();
    if (handle == 0 || !m_bStart) {
        WriteTraceLevel(TRACE_LEVEL_DETAIL, "CNetMgr::SendData() Failed socket=%u, bStart=%d, datalen=%d\n", handle,
                        m_bStart.load() ? 1 : 0, length);
        return false;
    }
    const int result = qtcpc_Send(handle, data, length);
    if (result > 0)
        return true;
    WriteTraceLevel(TRACE_LEVEL_INFO, "CNetMgr::SendData()  Failed  size=%d result=%d error=%d\n", length, result,
                    errno);
    return false;
}

bool CNetMgr::CloseConnect()
{
    m_stop.Set();
    m_wait.Set();
    std::uint32_t handle = m_handle.load();
    // Disconnect and the pool stop come before the join, which waits for the thread to leave its
    // receive loop.
    if (handle != 0)
        qtcpc_Disconnect(handle);
    m_pool.SetStop();
    if (m_thread.joinable())
        m_thread.join();
    // The socket is closed only after the join, so the thread never receives on a closed handle.
    handle = m_handle.exchange(0);
    if (handle != 0)
        qtcpc_CloseSocket(&handle);
    m_bStart = false;
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "CNetMgr::CloseConnect() Ok\n");
    return true;
}
