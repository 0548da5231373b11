#pragma once
// For tests: a loopback TCP port that is bound but never listened on. A connect to it is
// refused, and no server that another test starts meanwhile gets the port, as one may get a
// port that was just closed while a client still tries it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace qv::test {

class ReservedPort {
public:
    ReservedPort()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
            m_port = ntohs(addr.sin_port);
    }
    ~ReservedPort()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    // 0 when no port could be had.
    std::uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

}  // namespace qv::test
