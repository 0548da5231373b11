#pragma once
// The data link's datagram socket: bound to the first free port of a range, one
// destination, and a queue of received datagrams with their source.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

struct ST_UDP_PACKET {
    DWORD dwAddr = 0;  // source IPv4 address, host order
    WORD wPort = 0;    // source port, host order
    std::vector<BYTE> data;
    int nLength = 0;
};

class CUdpSocket {
public:
    static constexpr int kRecvBuffer = 4096;
    static constexpr int kMaxPerReceive = 21;
    static constexpr int kSocketBuffer = 15728640;

    CUdpSocket() = default;
    ~CUdpSocket();
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    // Binds to the first free port of wBasePort .. wBasePort + nTries - 1 on szAddress
    // (empty or nullptr: every local address). Returns the bound port or 0.
    WORD Bind(WORD wBasePort, int nTries = 100, const char* szAddress = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    WORD BoundPort() const { return m_wBoundPort; }

    // szIP is dotted IPv4 text; anything else leaves no valid destination.
    void SetDestination(const char* szIP, WORD wPort);
    // 1 when the datagram went out, 0 on an error or without socket or destination.
    BOOL SendTo(const void* pData, int nLength);

    // Waits up to nWaitMs for the first datagram, then drains up to 21 without waiting
    // more than 100 microseconds each. Returns the number queued.
    int Receive(int nWaitMs = 0);
    // The oldest queued datagram or nullptr; the caller hands it back to FreePacket.
    ST_UDP_PACKET* GetPacket();
    void FreePacket(ST_UDP_PACKET* pPacket);

private:
    // Read by the sending threads while the stream thread binds.
    std::atomic<int> m_fd{-1};
    WORD m_wBoundPort = 0;
    // Address (network order) in the high 32 bits, port (network order) in the low 16.
    std::atomic<std::uint64_t> m_destination{0};
    BYTE m_recvBuffer[kRecvBuffer] = {};
    std::mutex m_listLock;
    std::deque<ST_UDP_PACKET*> m_packets;
};
