#pragma once
// The data link's datagram socket: bound to the first free port of a range, one
// destination, and a queue of received datagrams with their source.
//
// Threads: SendTo may be called from any thread while the stream thread binds. Bind,
// Close, Wait, Receive, GetPacket and FreePacket belong to the stream thread (or to the
// owner once that thread has ended). Received datagrams land straight in a fixed set of
// reusable buffers, a batch per system call; nothing is allocated per datagram.

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "media/buffers/MediaBuffer.h"
#include "platform/WinTypes.h"

struct ST_UDP_PACKET {
    DWORD dwAddr = 0;  // source IPv4 address, host order
    WORD wPort = 0;    // source port, host order
    CMediaBuffer buffer{0};
    int nLength = 0;
    const BYTE* Data() const { return buffer.GetData(); }
};

class CUdpSocket {
public:
    static constexpr int kRecvBuffer = 4096;
    static constexpr int kMaxPerReceive = 21;
    static constexpr int kSocketBuffer = 15728640;
    // Records in the queue and free list together: a batch on top of what a probe round
    // leaves queued.
    static constexpr int kRecords = 64;

    // What ended a Wait.
    enum WaitResult : int {
        kTimedOut = 0,
        kReadable = 1,  // a datagram is waiting
        kWoken = 2,     // the wake descriptor was signalled (and has been reset)
    };

    CUdpSocket();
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

    // Waits up to nWaitMs (-1: no limit) for a datagram (unless bSocket is false) or for
    // the eventfd wakeFd (-1: none). Returns a mask of WaitResult bits.
    int Wait(int wakeFd, int nWaitMs, bool bSocket = true);
    // Takes what has arrived, without waiting: at most 21 datagrams in one system call,
    // fewer when the free records run out. A datagram larger than 4096 bytes is dropped.
    // Returns the number queued.
    int Receive();
    // The oldest queued datagram or nullptr; the caller hands it back to FreePacket.
    ST_UDP_PACKET* GetPacket();
    void FreePacket(ST_UDP_PACKET* pPacket);
    bool HasPackets() const { return m_queued > 0; }

private:
    // Read by the sending threads while the stream thread binds; a send holds m_fdLock
    // shared, so the descriptor cannot be closed (and its number reused) under it.
    std::atomic<int> m_fd{-1};
    std::shared_mutex m_fdLock;
    // Set by the stream thread, read by any thread (a caller asking for its port).
    std::atomic<WORD> m_wBoundPort{0};
    // Address (network order) in the high 32 bits, port (network order) in the low 16.
    std::atomic<std::uint64_t> m_destination{0};
    // The records and their buffers; the stream thread's alone, so no lock.
    std::vector<std::unique_ptr<ST_UDP_PACKET>> m_records;
    std::vector<ST_UDP_PACKET*> m_free;
    // Received, oldest at m_head; a ring of kRecords.
    std::vector<ST_UDP_PACKET*> m_queue;
    int m_head = 0;
    int m_queued = 0;
};
