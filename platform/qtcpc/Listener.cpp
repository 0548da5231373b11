#include "platform/qtcpc/Listener.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qtcpc {

Listener::~Listener()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool Listener::Listen(const char* address, std::uint16_t port)
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_port = 0;
    m_closed.store(false);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, address != nullptr ? address : "127.0.0.1", &addr.sin_addr) != 1) {
        return false;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_port = ntohs(addr.sin_port);
    return true;
}

int Listener::Accept(int timeoutMs)
{
    for (;;) {
        if (m_fd < 0 || m_closed.load()) {
            return -1;
        }
        pollfd pfd{m_fd, POLLIN, 0};
        int r = poll(&pfd, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0 || m_closed.load()) {
            return -1;
        }
        int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            return fd;
        }
        // The client gave up before we took it: wait for the next one.
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
            return -1;
        }
    }
}

void Listener::Close()
{
    // The descriptor stays open until destruction or the next Listen, so a thread still
    // in Accept never polls a number the system has handed out again.
    m_closed.store(true);
    if (m_fd >= 0) {
        shutdown(m_fd, SHUT_RDWR);
    }
}

}  // namespace qtcpc
