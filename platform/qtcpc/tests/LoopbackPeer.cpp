/*
 * Provides raw-socket helpers for transport tests. Header and Frame build the wire bytes by hand,
 * and Pattern builds payloads that tell sizes and seeds apart. WriteAll and ReadExactly loop over
 * partial send and recv calls and retry on EINTR. SeesClosed drains whatever data is left until it
 * sees end of stream or a reset. TcpPair connects a plain socket to a temporary Listener on an
 * ephemeral loopback port and owns both fds until Take hands one over.
 */
#include "platform/qtcpc/tests/LoopbackPeer.h"

#include "platform/qtcpc/Listener.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qtcpc::test {

std::vector<std::uint8_t> Header(std::uint32_t length)
{
    // Little-endian order: 300 (0x12C) gives 0x2C, 0x01, 0, 0.
    return {std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(length >> 16), std::uint8_t(length >> 24)};
}

std::vector<std::uint8_t> Frame(const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> out = Header(std::uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed)
{
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // i*131 alone repeats every 256 bytes, and the i >> 8 term makes each 256-byte block
        // differ; e.g. seed 1 gives 7 at i=0 and 138 at i=1.
        out[i] = std::uint8_t((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    }
    return out;
}

void WriteAll(int fd, const void* data, std::size_t n)
{
    auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL makes a write to a reset peer return an error instead of raising SIGPIPE.
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        // A failed ASSERT here returns from WriteAll only; the failure is recorded, but the
        // calling test keeps running.
        ASSERT_GT(w, 0) << "peer write failed, errno " << errno;
        p += w;
        n -= std::size_t(w);
    }
}

std::vector<std::uint8_t> ReadExactly(int fd, std::size_t n)
{
    std::vector<std::uint8_t> out(n);
    std::size_t have = 0;
    while (have < n) {
        ssize_t r = recv(fd, out.data() + have, n - have, 0);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // End of stream and errors both stop the loop, and the result is shortened to the bytes
        // that arrived.
        if (r <= 0) {
            break;
        }
        have += std::size_t(r);
    }
    out.resize(have);
    return out;
}

bool SeesClosed(int fd)
{
    std::uint8_t scratch[4096];
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        // Gives up with false when nothing becomes readable within 5 seconds.
        if (poll(&pfd, 1, 5000) <= 0) {
            return false;
        }
        ssize_t r = recv(fd, scratch, sizeof scratch, 0);
        // Pending data is discarded and reading goes on until EOF or ECONNRESET.
        if (r == 0 || (r < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (r < 0 && errno != EINTR) {
            return false;
        }
    }
}

TcpPair::TcpPair()
{
    // The listener lives only for the constructor; the accepted fd stays in m_server.
    Listener listener;
    EXPECT_TRUE(listener.Listen("127.0.0.1", 0));
    m_client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(listener.Port());
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    EXPECT_EQ(connect(m_client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    m_server = listener.Accept(5000);
    EXPECT_GE(m_server, 0);
}

TcpPair::~TcpPair()
{
    if (m_client >= 0) {
        close(m_client);
    }
    if (m_server >= 0) {
        close(m_server);
    }
}

int TcpPair::TakeClient()
{
    // Setting the member to -1 keeps the destructor from closing an fd the caller now owns.
    int fd = m_client;
    m_client = -1;
    return fd;
}

int TcpPair::TakeServer()
{
    int fd = m_server;
    m_server = -1;
    return fd;
}

}  // namespace qtcpc::test
