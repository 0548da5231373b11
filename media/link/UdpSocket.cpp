#include "media/link/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

CUdpSocket::~CUdpSocket()
{
    Close();
}

WORD CUdpSocket::Bind(WORD wBasePort, int nTries, const char* szAddress)
{
    Close();
    in_addr_t address = INADDR_ANY;
    if (szAddress && *szAddress && inet_pton(AF_INET, szAddress, &address) != 1) return 0;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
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
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
            m_fd = fd;
            m_wBoundPort = ntohs(addr.sin_port);
            return m_wBoundPort;
        }
    }
    close(fd);
    return 0;
}

void CUdpSocket::Close()
{
    int fd = m_fd.exchange(-1);
    if (fd >= 0) close(fd);
    m_wBoundPort = 0;
    std::lock_guard<std::mutex> guard(m_listLock);
    for (ST_UDP_PACKET* p : m_packets) delete p;
    m_packets.clear();
}

void CUdpSocket::SetDestination(const char* szIP, WORD wPort)
{
    in_addr addr{};
    if (!szIP || inet_pton(AF_INET, szIP, &addr) != 1) {
        m_destination = 0;
        return;
    }
    m_destination = (static_cast<std::uint64_t>(addr.s_addr) << 32) | htons(wPort);
}

BOOL CUdpSocket::SendTo(const void* pData, int nLength)
{
    std::uint64_t destination = m_destination.load();
    int fd = m_fd.load();
    if (fd < 0 || destination == 0 || !pData || nLength <= 0) return FALSE;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = static_cast<in_addr_t>(destination >> 32);
    to.sin_port = static_cast<in_port_t>(destination & 0xFFFF);
    ssize_t n = sendto(fd, pData, nLength, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return n == nLength ? TRUE : FALSE;
}

int CUdpSocket::Receive(int nWaitMs)
{
    int fd = m_fd.load();
    if (fd < 0) return 0;
    int queued = 0;
    for (int round = 0; round < kMaxPerReceive; ++round) {
        pollfd p{fd, POLLIN, 0};
        timespec limit{0, 100000};
        if (round == 0 && nWaitMs > 0) {
            limit.tv_sec = nWaitMs / 1000;
            limit.tv_nsec = (nWaitMs % 1000) * 1000000L;
        }
        if (ppoll(&p, 1, &limit, nullptr) <= 0 || !(p.revents & POLLIN)) break;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // MSG_TRUNC reports the datagram's real size, so one too large for the buffer is
        // seen and ends the drain instead of arriving cut.
        ssize_t n = recvfrom(fd, m_recvBuffer, sizeof m_recvBuffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0 || n > kRecvBuffer) break;
        auto* packet = new ST_UDP_PACKET;
        packet->dwAddr = ntohl(from.sin_addr.s_addr);
        packet->wPort = ntohs(from.sin_port);
        packet->data.assign(m_recvBuffer, m_recvBuffer + n);
        packet->nLength = static_cast<int>(n);
        std::lock_guard<std::mutex> guard(m_listLock);
        m_packets.push_back(packet);
        ++queued;
    }
    return queued;
}

ST_UDP_PACKET* CUdpSocket::GetPacket()
{
    std::lock_guard<std::mutex> guard(m_listLock);
    if (m_packets.empty()) return nullptr;
    ST_UDP_PACKET* p = m_packets.front();
    m_packets.pop_front();
    return p;
}

void CUdpSocket::FreePacket(ST_UDP_PACKET* pPacket)
{
    delete pPacket;
}
