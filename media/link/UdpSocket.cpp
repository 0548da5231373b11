/*
 * Owns one IPv4 UDP socket and up to kRecords receive records. Receive pulls a batch with recvmmsg
 * into free records and queues them in a ring (m_queue, m_head, m_queued); GetPacket hands them
 * out oldest first and FreePacket returns them. Bind and Close swap the descriptor under the
 * exclusive side of m_fdLock while SendTo holds the shared side. The destination lives in one
 * atomic 64-bit value, and the records and ring take no lock. Wait polls the socket and an eventfd
 * together.
 */
#include "media/link/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/Clock.h"

CUdpSocket::CUdpSocket() : m_queue(kRecords, nullptr)
{
    m_records.reserve(kRecords);
    m_free.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        auto record = std::make_unique<ST_UDP_PACKET>();
        // A failed reservation stops the loop, so fewer than kRecords records may exist and
        // batches shrink to match.
        if (!record->buffer.Reserve(kRecvBuffer))
            break;
        m_free.push_back(record.get());
        // m_records owns the records; m_free and the ring hold plain pointers into it.
        m_records.push_back(std::move(record));
    }
}

CUdpSocket::~CUdpSocket()
{
    Close();
}

WORD CUdpSocket::Bind(WORD wBasePort, int nTries, const char* szAddress)
{
    Close();
    in_addr_t address = INADDR_ANY;
    // A null or empty address binds every local address; one that does not parse fails before any
    // socket is made.
    if (szAddress && *szAddress && inet_pton(AF_INET, szAddress, &address) != 1)
        return 0;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // Consecutive ports from the base up to 65535; base 8868 with 100 tries ends at 8967, and the
    // int sum keeps the check from wrapping.
    for (int i = 0; i < nTries && wBasePort + i <= 65535; ++i) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = address;
        addr.sin_port = htons(static_cast<WORD>(wBasePort + i));
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            int size = kSocketBuffer;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            socklen_t len = sizeof addr;
            // Reads back the real port, which is the system's choice when the base is 0.
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
            std::unique_lock<std::shared_mutex> lock(m_fdLock);
            m_fd = fd;
            const WORD port = ntohs(addr.sin_port);
            m_wBoundPort = port;
            return port;
        }
    }
    close(fd);
    return 0;
}

void CUdpSocket::Close()
{
    {
        std::unique_lock<std::shared_mutex> lock(m_fdLock);
        // Under the exclusive lock no SendTo can sit between loading the descriptor and sendto
        // while it is closed.
        int fd = m_fd.exchange(-1);
        if (fd >= 0)
            close(fd);
    }
    m_wBoundPort = 0;
    // Datagrams from the old socket go back to the free list, so a new bind starts with an empty
    // queue.
    while (ST_UDP_PACKET* p = GetPacket())
        FreePacket(p);
}

void CUdpSocket::SetDestination(const char* szIP, WORD wPort)
{
    in_addr addr{};
    if (!szIP || inet_pton(AF_INET, szIP, &addr) != 1) {
        m_destination = 0;
        return;
    }
    // Network byte order, address in the high 32 bits and port in the low 16, so SendTo never
    // mixes one call's port with another's address; 0 means no destination.
    m_destination = (static_cast<std::uint64_t>(addr.s_addr) << 32) | htons(wPort);
}

BOOL CUdpSocket::SendTo(const void* pData, int nLength)
{
    std::uint64_t destination = m_destination.load();
    std::shared_lock<std::shared_mutex> lock(m_fdLock);
    int fd = m_fd.load();
    if (fd < 0 || destination == 0 || !pData || nLength <= 0)
        return FALSE;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = static_cast<in_addr_t>(destination >> 32);
    to.sin_port = static_cast<in_port_t>(destination & 0xFFFF);
    ssize_t n = sendto(fd, pData, nLength, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return n == nLength ? TRUE : FALSE;
}

int CUdpSocket::Wait(int wakeFd, int nWaitMs, bool bSocket)
{
    pollfd p[2];
    nfds_t n = 0;
    // false watches the eventfd only, leaving datagrams for a later Receive.
    const int fd = bSocket ? m_fd.load() : -1;
    if (fd >= 0)
        p[n++] = pollfd{fd, POLLIN, 0};
    // The eventfd sits at index 1 with a socket and at index 0 without.
    const nfds_t wakeAt = n;
    if (wakeFd >= 0)
        p[n++] = pollfd{wakeFd, POLLIN, 0};
    if (n == 0) {
        // Nothing to watch (no eventfd could be made): a plain sleep, so callers do not spin.
        if (nWaitMs > 0)
            qv::SleepMs(static_cast<std::uint32_t>(nWaitMs));
        return kTimedOut;
    }
    int ready;
    do {
        // A negative wait blocks; after EINTR the full wait starts again.
        ready = poll(p, n, nWaitMs < 0 ? -1 : nWaitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return kTimedOut;
    int result = kTimedOut;
    // POLLERR also counts, so the caller's Receive picks up the error and queues nothing instead
    // of waiting again.
    if (fd >= 0 && (p[0].revents & (POLLIN | POLLERR)))
        result |= kReadable;
    if (wakeFd >= 0 && (p[wakeAt].revents & POLLIN)) {
        eventfd_t count;
        // Reading resets the counter so one Wake is not reported twice; readable and woken can
        // both be set.
        eventfd_read(wakeFd, &count);
        result |= kWoken;
    }
    return result;
}

int CUdpSocket::Receive()
{
    const int fd = m_fd.load();
    // Limited by free records: with all of them queued or handed out, nothing is read and 0 is
    // returned.
    const int n = std::min<int>(kMaxPerReceive, static_cast<int>(m_free.size()));
    if (fd < 0 || n == 0)
        return 0;
    ST_UDP_PACKET* records[kMaxPerReceive];
    mmsghdr messages[kMaxPerReceive];
    iovec vectors[kMaxPerReceive];
    sockaddr_in sources[kMaxPerReceive];
    for (int i = 0; i < n; ++i) {
        records[i] = m_free.back();
        m_free.pop_back();
        vectors[i] = iovec{records[i]->buffer.GetData(), kRecvBuffer};
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_namelen = sizeof sources[i];
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    int got;
    do {
        // MSG_DONTWAIT returns at once with what is there; on error got is negative and every
        // record goes back to m_free.
        got = recvmmsg(fd, messages, static_cast<unsigned>(n), MSG_DONTWAIT, nullptr);
    } while (got < 0 && errno == EINTR);
    int queued = 0;
    for (int i = 0; i < n; ++i) {
        ST_UDP_PACKET* record = records[i];
        // MSG_TRUNC marks a datagram cut to the buffer: it is dropped, not passed on cut.
        if (i >= got || (messages[i].msg_hdr.msg_flags & MSG_TRUNC)) {
            m_free.push_back(record);
            continue;
        }
        // Stored in host byte order, unlike SetDestination's packed value.
        record->dwAddr = ntohl(sources[i].sin_addr.s_addr);
        record->wPort = ntohs(sources[i].sin_port);
        record->nLength = static_cast<int>(messages[i].msg_len);
        record->buffer.SetLength(messages[i].msg_len);
        // The ring cannot overrun: only records taken from m_free are queued, and at most kRecords
        // exist.
        m_queue[static_cast<std::size_t>((m_head + m_queued) % kRecords)] = record;
        ++m_queued;
        ++queued;
    }
    return queued;
}

ST_UDP_PACKET* CUdpSocket::GetPacket()
{
    if (m_queued == 0)
        return nullptr;
    ST_UDP_PACKET* p = m_queue[static_cast<std::size_t>(m_head)];
    // Oldest first; the head wraps at kRecords.
    m_head = (m_head + 1) % kRecords;
    --m_queued;
    return p;
}

void CUdpSocket::FreePacket(ST_UDP_PACKET* pPacket)
{
    if (pPacket)
        m_free.push_back(pPacket);
}
