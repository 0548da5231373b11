/*
 * Runs one data link on its own stream thread. ConnectStreamServer stores the server and ports and
 * starts ThreadProc, which binds a UDP port and probes the ports in DoConnectServer. The thread
 * then loops in RunLinkedTurn (keep-alives, lost-link check, receiving) or, once SetLinkMode chose
 * relay, in RunRelayTurn. RunRelayTurn passes messages that SendData queued in m_relayQueue to the
 * sink's Send. Wake signals both the eventfd and the relay queue so any wait ends early, and
 * m_threadLock keeps a start from overlapping a stop and join.
 */
#include "media/link/StreamControl.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/TraceLog.h"
#include "media/packets/MediaPacket.h"
#include "media/session/MdMessage.h"
#include "platform/ThreadName.h"

namespace {

// The link whose stream thread this is, if any.
thread_local const CStreamControl* t_link = nullptr;

}  // namespace

CStreamControl::CStreamControl() : m_relayQueue(kRelayBuffers, 0)
{
    // Nonblocking, so reading it with nothing signalled returns at once; if it cannot be made,
    // m_wakeFd stays negative and CUdpSocket::Wait falls back to plain sleeps.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CStreamControl eventfd failed, errno %d\r\n", errno);
}

CStreamControl::~CStreamControl()
{
    // The thread is joined before the eventfd is closed, since it may still be polling it.
    StopThread();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

void CStreamControl::Wake()
{
    // The eventfd counter adds up repeated writes and one read in Wait clears them, so several
    // Wakes before the thread looks cost a single wake-up.
    if (m_wakeFd >= 0)
        eventfd_write(m_wakeFd, 1);
    // In relay mode the thread waits on the relay queue instead.
    m_relayQueue.WakeFilled();
}

void CStreamControl::Pause(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_bStop && !m_bRelay) {
        // Rounded up so a remainder of 0.3 ms waits 1 ms instead of polling with 0 and spinning.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        // The deadline stays fixed, so a Wake that changes neither stop nor relay only cuts one
        // poll short; false watches just the eventfd, leaving datagrams in the socket for the
        // probe's Receive.
        m_udp.Wait(m_wakeFd, static_cast<int>(left), false);
    }
}

int CStreamControl::LinkedWaitMs(DWORD now) const
{
    // The keep-alive goes out 20 s after the last one received and more than 1 s after
    // the last one sent; the link counts as lost more than 50 s after the last received.
    const DWORD received = m_dwLastActiveRecv;
    // The +1 matches the strict > tests in RunLinkedTurn. For last received 100000, last sent
    // 119500 and now 110000, the keep-alive falls due at max(120000, 120501) and the lost check at
    // 150001, giving a wait of 10501 ms.
    const std::int32_t keepAlive = std::max(qv::TickDiff(received + kActiveIdleMs, now),
                                            qv::TickDiff(m_dwLastActiveSent + kActiveRepeatMs + 1, now));
    const std::int32_t lost = qv::TickDiff(received + kLinkLostMs + 1, now);
    return std::max<std::int32_t>(0, std::min(keepAlive, lost));
}

void CStreamControl::SetOptions(const ST_STREAM_OPTIONS& options)
{
    m_options = options;
}

qv::IClock& CStreamControl::Clock() const
{
    return m_options.pClock ? *m_options.pClock : qv::DefaultClock();
}

void CStreamControl::StopThread()
{
    // Holding the lock through the join keeps ConnectStreamServer from starting a thread between
    // stop and join; both stop flags are set before Wake so the woken thread sees them.
    std::lock_guard<std::mutex> lock(m_threadLock);
    m_bStop = true;
    m_relayQueue.SetStop();
    Wake();
    if (m_thread.joinable())
        m_thread.join();
}

bool CStreamControl::IsStreamThread() const
{
    return t_link == this;
}

void CStreamControl::DeconnectStreamServer()
{
    StopThread();
}

void CStreamControl::ConnectStreamServer(WORD wLocalMediaID, const char* szServerIP, const WORD* pPorts)
{
    // Stopping first means the address, ports and media ID below are written while no stream
    // thread reads them.
    StopThread();
    m_bStop = false;
    if (szServerIP && std::strlen(szServerIP) < sizeof(m_szServerIP))
        std::strcpy(m_szServerIP, szServerIP);
    int n = 0;
    // Takes ports up to the first 0, at most MD_MAX_UDP_PORTS; the extra slot always gets the 0
    // the probe loops stop on, so {9000, 9001, 0} gives n = 2.
    while (pPorts && n < MD_MAX_UDP_PORTS && pPorts[n] != 0) {
        m_wPorts[n] = pPorts[n];
        ++n;
    }
    m_wPorts[n] = 0;
    m_wLocalMediaID = wLocalMediaID;
    // A user-forced relay carries over a reconnect: the server and the sink hear relay before the
    // thread starts.
    if (m_bRelayForced)
        SetLinkMode(FALSE);
    std::lock_guard<std::mutex> lock(m_threadLock);
    // Stopped again meanwhile: the link stays down.
    if (m_bStop)
        return;
    // Clears the stop that StopThread set on the queue so GetFilled waits again.
    m_relayQueue.ResetStop();
    // The new thread starts without the wake-up meant for the old one.
    eventfd_t stale;
    if (m_wakeFd >= 0)
        eventfd_read(m_wakeFd, &stale);
    m_thread = std::thread([this] {
        // Set on the new thread so IsStreamThread can tell callers running here.
        t_link = this;
        qv::SetCurrentThreadName("StreamControl");
        ThreadProc();
    });
}

void CStreamControl::SetTcpRelay(BOOL bRelay)
{
    // Makes the next SetLinkMode report to the sink even when the mode stays the same.
    m_bNotified = false;
    if (bRelay) {
        m_bRelayForced = true;
        SetLinkMode(FALSE);
    } else {
        // Turning relay off clears the port and the flag so the thread leaves RunRelayTurn and
        // probes again; the server hears relay 0 at once.
        m_wCurrentPort = 0;
        m_bRelay = 0;
        SendTcpRelay(0);
        m_bRelayForced = false;
    }
    Wake();
}

void CStreamControl::ResendTcpRelay()
{
    SendTcpRelay(m_bRelay);
}

void CStreamControl::SendTcpRelay(BYTE bRelay)
{
    IMediaStreamSink* sink = m_pSink;
    if (!sink || m_bStop)
        return;
    auto message = CMdMessage::TcpRelay(bRelay);
    sink->Send(message.data(), static_cast<int>(message.size()));
}

void CStreamControl::SendActive()
{
    BYTE packet[MD_ACTIVE_SIZE];
    BuildActivePacket(packet, m_wLocalMediaID);
    SendData(packet, MD_ACTIVE_SIZE);
}

void CStreamControl::SetLinkMode(BOOL bUdp)
{
    IMediaStreamSink* sink = m_pSink;
    if (!sink || m_bStop)
        return;
    // A forced relay overrides a UDP result. The server gets a message only when the mode changes.
    // The sink hears the first result after m_bNotified was cleared and every change after it;
    // before = 0 with a UDP result on a notified link sends and reports nothing.
    bool udp = bUdp && !m_bRelayForced;
    BYTE before = m_bRelay;
    if (udp) {
        if (before)
            SendTcpRelay(0);
    } else if (before != 1) {
        SendTcpRelay(1);
    }
    BYTE now = udp ? 0 : 1;
    if (!m_bNotified || now != before)
        sink->OnLinkResult(udp ? TRUE : FALSE);
    m_bNotified = true;
    m_bRelay = now;
}

BOOL CStreamControl::SendData(const BYTE* pPacket, int nLength)
{
    // UDP mode sends on the caller's thread. In relay mode the packet is wrapped with an
    // ST_MD_HEAD in a pooled buffer and the stream thread passes it to the sink's Send.
    if (!m_bRelay)
        return m_udp.SendTo(pPacket, nLength);
    if (nLength > MD_MAX_RELAY_PAYLOAD || nLength <= 0 || !pPacket || !m_pSink)
        return FALSE;
    CMediaBuffer* buffer = m_relayQueue.GetFree(0);
    if (!buffer)
        return FALSE;
    BYTE* out = buffer->GetBuffer(static_cast<DWORD>(nLength + sizeof(ST_MD_HEAD)));
    int written =
        out ? CMdMessage::WriteRelay(out, nLength + static_cast<int>(sizeof(ST_MD_HEAD)), pPacket, nLength) : 0;
    // A failed wrap returns the buffer so the pool keeps all its buffers.
    if (!written) {
        m_relayQueue.PutFree(buffer);
        return FALSE;
    }
    buffer->SetLength(static_cast<DWORD>(written));
    m_relayQueue.PutFilled(buffer);
    return TRUE;
}

void CStreamControl::OnPacket(const BYTE* pPacket, int nLength)
{
    IMediaStreamSink* sink = m_pSink;
    switch (MdPacketType(pPacket, nLength)) {
    // A keep-alive only refreshes the receive time behind the keep-alive timing and the lost-link
    // check; unknown types are ignored.
    case MD_PACKET_ACTIVE: m_dwLastActiveRecv = Clock().TickMs(); break;
    case MD_PACKET_VIDEO:
        if (sink)
            sink->OnVideoPacket(pPacket, nLength);
        break;
    case MD_PACKET_AUDIO:
        if (sink)
            sink->OnAudioPacket(pPacket, nLength);
        break;
    case MD_PACKET_AUDIO_REPORT:
        if (sink)
            sink->OnAudioReport(pPacket, nLength);
        break;
    default: break;
    }
}

bool CStreamControl::BindSocket()
{
    const char* address = m_options.strBindAddress.empty() ? nullptr : m_options.strBindAddress.c_str();
    if (m_udp.Bind(m_options.wBasePort, m_options.nPortTries, address))
        return true;
    // Without a local port the link can still work through the session relay.
    WriteTraceLevel(TRACE_LEVEL_ERROR, "CStreamControl::ThreadProc no UDP port from %u, relay\r\n",
                    m_options.wBasePort);
    SetLinkMode(FALSE);
    return false;
}

void CStreamControl::ThreadProc()
{
    BindSocket();
    // Port 0 means not linked, so the loop begins with a probe.
    m_wCurrentPort = 0;
    WriteTraceLevel(TRACE_LEVEL_INFO, "CStreamControl::ThreadProc Begin\r\n");
    // Each turn returns after one wait or one batch, so stop and relay are checked again often.
    while (!m_bStop) {
        if (m_bRelay) {
            RunRelayTurn();
        } else if (m_wCurrentPort == 0) {
            if (!m_udp.IsOpen() && !BindSocket()) {
                // No socket and no bind (possible when SetLinkMode did not switch to relay): a
                // probe round passes before the next try instead of spinning.
                Pause(m_options.nProbeRoundMs);
                continue;
            }
            DoConnectServer();
        } else {
            RunLinkedTurn();
        }
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CStreamControl::ThreadProc End\r\n");
}

void CStreamControl::RunRelayTurn()
{
    const int wait = m_options.nRelayWaitMs;
    // A negative setting waits until a buffer is filled or Wake; no buffer (timeout, stop) just
    // ends the turn.
    CMediaBuffer* buffer = m_relayQueue.GetFilled(wait < 0 ? qv::kInfinite : static_cast<DWORD>(wait));
    if (!buffer)
        return;
    IMediaStreamSink* sink = m_pSink;
    ST_MD_MESSAGE msg;
    int length = static_cast<int>(buffer->GetLength());
    // Only a buffer holding one well-formed session message goes out; a bad one is logged and
    // dropped, and the buffer is freed either way.
    if (CMdMessage::Read(buffer->GetData(), length, msg) != MdRead::Ok)
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CStreamControl::ThreadProc TCP pBuf->GetDataLen() ERROR!\r\n");
    else if (sink)
        sink->Send(buffer->GetData(), length);
    m_relayQueue.PutFree(buffer);
}

void CStreamControl::RunLinkedTurn()
{
    DWORD now = Clock().TickMs();
    // Unsigned differences survive tick wraparound. With a silent peer, a keep-alive goes out
    // after 20 s and then about every 1001 ms until more than 50 s pass.
    if (now - m_dwLastActiveRecv >= kActiveIdleMs && now - m_dwLastActiveSent > kActiveRepeatMs) {
        m_dwLastActiveSent = now;
        SendActive();
    }
    if (now - m_dwLastActiveRecv > kLinkLostMs) {
        // The loop goes back to DoConnectServer; the link mode is left as it is.
        m_wCurrentPort = 0;
        return;
    }
    // Datagrams left queued by the probe, or a full batch last time: take them first.
    if (!m_udp.HasPackets() && !m_bBatchFull) {
        const int woke = m_udp.Wait(m_wakeFd, LinkedWaitMs(now));
        ++m_linkedWakeUps;
        // Woken or timed out: the state or the clock has moved; look again before taking
        // anything, so that after a mode change an answer to a new probe reaches the probe.
        if (woke != CUdpSocket::kReadable)
            return;
    }
    m_bBatchFull = m_udp.Receive() == CUdpSocket::kMaxPerReceive;
    // What is left after a mode change stays queued for the probe that follows it.
    while (!m_bStop && !m_bRelay && m_wCurrentPort != 0) {
        ST_UDP_PACKET* packet = m_udp.GetPacket();
        if (!packet)
            break;
        // Only the source that answered the probe is accepted; dwAddr and wPort are in host order
        // as CUdpSocket stores them.
        if (packet->dwAddr == m_dwLinkedAddr && packet->wPort == m_wLinkedPort)
            OnPacket(packet->Data(), packet->nLength);
        else
            WriteTraceLevel(TRACE_LEVEL_DETAIL, "CStreamControl::ThreadProc dropped datagram from port %u\r\n",
                            packet->wPort);
        // The record's buffer is reused by a later Receive, so the sink must not keep the pointer.
        m_udp.FreePacket(packet);
    }
}

BOOL CStreamControl::DoConnectServer()
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CStreamControl::DoConnectServer Begin\r\n");
    qv::IClock& clock = Clock();
    DWORD start = clock.TickMs();
    m_bProbing = true;
    BOOL linked = FALSE;
    // A relay forced meanwhile ends the probe: its keep-alives would go into the relay.
    while (!m_bStop && !m_bRelay) {
        // Each round sends a keep-alive to every listed port, then looks at one queued datagram;
        // the rest stay queued for the linked turns.
        for (int i = 0; m_wPorts[i] != 0; ++i) {
            m_udp.SetDestination(m_szServerIP, m_wPorts[i]);
            SendActive();
        }
        Pause(m_options.nProbeRoundMs);
        m_udp.Receive();
        if (ST_UDP_PACKET* packet = m_udp.GetPacket()) {
            WORD port = packet->wPort;
            bool listed = false;
            for (int i = 0; m_wPorts[i] != 0; ++i)
                listed = listed || m_wPorts[i] == port;
            if (listed) {
                // Counting the answer as a received keep-alive stops RunLinkedTurn from sending at
                // once or declaring the link lost.
                m_dwLastActiveRecv = clock.TickMs();
                m_dwLinkedAddr = packet->dwAddr;
                m_wLinkedPort = port;
                m_wCurrentPort = port;
                m_udp.FreePacket(packet);
                // From now on sends go only to the port that answered.
                m_udp.SetDestination(m_szServerIP, port);
                SetLinkMode(TRUE);
                linked = TRUE;
                break;
            }
            m_udp.FreePacket(packet);
        }
        // Measured on the injected clock while rounds wait real time: with the defaults about 5000
        // / 200 = 25 rounds before falling back to relay.
        if (clock.TickMs() - start > kProbeGiveUpMs) {
            SetLinkMode(FALSE);
            break;
        }
    }
    m_bProbing = false;
    if (m_bStop)
        WriteTraceLevel(TRACE_LEVEL_INFO, "CStreamControl::DoConnectServer End\r\n");
    return linked;
}
