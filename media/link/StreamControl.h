#pragma once
// The data link of one media-control object: media packets over UDP to the stream
// server, found by probing its ports, or relayed inside the TCP session when no port
// answers or the user forces it. Received packets go to the sink by packet type.
//
// The stream thread sleeps until something happens: a datagram, a packet to relay, a
// keep-alive or lost-link check falling due on the clock, or Wake (stop, a mode change).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/buffers/BufferPool.h"
#include "media/link/IMediaStreamSink.h"
#include "media/link/UdpSocket.h"
#include "media/session/MdProtocol.h"
#include "platform/Clock.h"

struct ST_STREAM_OPTIONS {
    qv::IClock* pClock = nullptr;  // nullptr: the default clock
    WORD wBasePort = 8868;         // first local UDP port tried
    int nPortTries = 100;          // ports tried from the base
    std::string strBindAddress;    // empty: every local address
    int nProbeRoundMs = 200;       // real wait between probe rounds
    int nRelayWaitMs = -1;         // real wait for a relay buffer; -1: until one or Wake
};

class CStreamControl {
public:
    static constexpr int kRelayBuffers = 60;
    static constexpr DWORD kProbeGiveUpMs = 5000;
    static constexpr DWORD kActiveIdleMs = 20000;
    static constexpr DWORD kActiveRepeatMs = 1000;
    static constexpr DWORD kLinkLostMs = 50000;

    CStreamControl();
    ~CStreamControl();
    CStreamControl(const CStreamControl&) = delete;
    CStreamControl& operator=(const CStreamControl&) = delete;

    void SetOptions(const ST_STREAM_OPTIONS& options);
    void SetSink(IMediaStreamSink* pSink) { m_pSink = pSink; }

    // Starts (or restarts) the link; pPorts is zero-terminated, at most 64 are taken.
    void ConnectStreamServer(WORD wLocalMediaID, const char* szServerIP, const WORD* pPorts);
    void DeconnectStreamServer();
    void SetTcpRelay(BOOL bRelay);
    void ResendTcpRelay();
    BOOL SendData(const BYTE* pPacket, int nLength);
    void OnPacket(const BYTE* pPacket, int nLength);
    void SendTcpRelay(BYTE bRelay);
    void SendActive();

    // State, for the owner's traces and for tests.
    BYTE RelayFlag() const { return m_bRelay; }
    WORD CurrentPort() const { return m_wCurrentPort; }
    WORD BoundPort() const { return m_udp.BoundPort(); }
    // Probing the server's ports, with the start of the probe taken.
    bool IsProbing() const { return m_bProbing; }
    // Whether the caller runs on this link's stream thread (which stopping waits for).
    bool IsStreamThread() const;

    // Makes the stream thread look at the clock and its state at once. Mode changes and
    // stopping call it; a test calls it after moving its clock.
    void Wake();
    // How long the linked stream thread may sleep at `now` before the keep-alive or the
    // lost-link check is due (milliseconds, 0 when one is due already).
    int LinkedWaitMs(DWORD now) const;
    // Times the linked stream thread woke from its wait; for tests.
    unsigned LinkedWakeUps() const { return m_linkedWakeUps; }

private:
    qv::IClock& Clock() const;
    void ThreadProc();
    BOOL DoConnectServer();
    void SetLinkMode(BOOL bUdp);
    bool BindSocket();
    void StopThread();
    void RunRelayTurn();
    void RunLinkedTurn();
    // Sleeps ms of real time; stopping or a switch to relay ends the sleep early.
    void Pause(int ms);

    ST_STREAM_OPTIONS m_options;
    // Guards m_thread: the session thread starts the link while the client's thread may
    // be stopping it.
    std::mutex m_threadLock;
    std::thread m_thread;
    CBufferPool m_relayQueue;
    std::atomic<BYTE> m_bRelay{0};
    std::atomic<bool> m_bNotified{false};
    std::atomic<IMediaStreamSink*> m_pSink{nullptr};
    CUdpSocket m_udp;
    std::atomic<bool> m_bRelayForced{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bProbing{false};
    WORD m_wLocalMediaID = 0;
    WORD m_wPorts[MD_MAX_UDP_PORTS + 1] = {};
    char m_szServerIP[16] = {};
    std::atomic<WORD> m_wCurrentPort{0};
    std::atomic<DWORD> m_dwLastActiveRecv{0};
    std::atomic<DWORD> m_dwLastActiveSent{0};
    // eventfd that Wake signals; the stream thread waits on it beside the socket.
    int m_wakeFd = -1;
    std::atomic<unsigned> m_linkedWakeUps{0};
    // The last receive took a whole batch: more may be waiting, no need to wait first.
    bool m_bBatchFull = false;
    // Source of the probe answer; once linked, datagrams from elsewhere are dropped.
    DWORD m_dwLinkedAddr = 0;
    WORD m_wLinkedPort = 0;
};
