#include "testing/servers/file/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

CLoopbackPort::CLoopbackPort()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // If socket, bind or getsockname fails, m_port keeps its default of 0.
    if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        m_port = ntohs(a.sin_port);
}

CLoopbackPort::~CLoopbackPort()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::uint16_t CLoopbackPort::Free()
{
    return CLoopbackPort().Port();
}
