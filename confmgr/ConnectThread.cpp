/*
 * Runs one connect attempt on its own thread and reports the outcome to the shared ConnectRace.
 */
#include "confmgr/ConnectThread.h"

#include <cstring>

#include "platform/qtcpc/qtcpc.h"

CConnectThread::CConnectThread(std::shared_ptr<ConnectRace> race, const char* host, WORD port)
    : m_race(std::move(race)), m_port(port)
{
    // A null host, or one of 16 or more characters, is not copied, so m_host stays empty.
    if (host != nullptr && std::strlen(host) < sizeof(m_host))
        std::strcpy(m_host, host);
}

CConnectThread::~CConnectThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CConnectThread::Start()
{
    m_thread = std::thread([this] { Run(); });
}

void CConnectThread::Abort()
{
    m_aborted.store(true);
    // m_attempt holds the handle only until Run's connect step returns, so Abort can cut short
    // just that attempt.
    const std::uint32_t handle = m_attempt.load();
    if (handle != 0)
        qtcpc_Disconnect(handle);
}

void CConnectThread::Run()
{
    std::uint32_t handle = qtcpc_CreateSocket();
    m_attempt.store(handle);
    bool connected = false;
    if (handle != 0 && !m_aborted.load())
        connected = qtcpc_Connect(handle, m_host, m_port) != 0;
    m_attempt.store(0);
    if (connected) {
        std::uint32_t expected = 0;
        // Only a swap from 0 wins; once another worker has won, or the caller has stored kClosed,
        // this handle is closed here.
        if (m_race->winner.compare_exchange_strong(expected, handle)) {
            std::memcpy(m_race->host, m_host, sizeof(m_host));
            m_race->port = m_port;
            m_race->finished.Set();
            return;
        }
        qtcpc_Disconnect(handle);
        qtcpc_CloseSocket(&handle);
        return;
    }
    if (handle != 0)
        qtcpc_CloseSocket(&handle);
    // fetch_sub returns the old count, so 1 marks the last failing worker; pending must hold the
    // worker count before any Start.
    if (m_race->pending.fetch_sub(1) == 1)
        m_race->finished.Set();
}
