#pragma once
// A relay between a member's program and the screen server over loopback, so that a test
// can cut that member's link and keep him away while others use the server.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/qtcpc/Listener.h"
#include "testing/servers/common/tests/ServerTestSupport.h"

namespace screentest {

class LinkProxy {
public:
    explicit LinkProxy(std::uint16_t target) : m_target(target)
    {
        EXPECT_TRUE(m_listener.Listen("127.0.0.1", 0));
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~LinkProxy()
    {
        m_stopping = true;
        m_listener.Close();
        Cut();
        m_acceptor.join();
        for (std::thread& pump : m_pumps)
            pump.join();
        for (int fd : m_fds)
            ::close(fd);
    }
    LinkProxy(const LinkProxy&) = delete;
    LinkProxy& operator=(const LinkProxy&) = delete;

    std::uint16_t Port() const { return m_listener.Port(); }
    // Ends the links relayed now; until Open, a new connection ends at once.
    void Cut()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
    }

private:
    void AcceptLoop()
    {
        while (!m_stopping) {
            const int member = m_listener.Accept(200);
            if (member < 0)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            const int server = m_open ? servertest::ConnectRaw(m_target) : -1;
            if (server < 0) {
                ::close(member);
                continue;
            }
            m_fds.push_back(member);
            m_fds.push_back(server);
            m_pumps.emplace_back([member, server] { Pump(member, server); });
        }
    }
    // Copies both ways until either side ends, then ends both.
    static void Pump(int a, int b)
    {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        std::vector<char> buffer(1 << 16);
        for (bool done = false; !done && ::poll(fds, 2, -1) > 0;) {
            for (int i = 0; i < 2 && !done; ++i) {
                if (fds[i].revents == 0)
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
                for (ssize_t sent = 0; n > 0 && sent < n && !done;) {
                    const ssize_t w =
                        ::send(fds[1 - i].fd, buffer.data() + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                    done = w <= 0;
                    sent += w > 0 ? w : 0;
                }
                done = done || n <= 0;
            }
        }
        ::shutdown(a, SHUT_RDWR);
        ::shutdown(b, SHUT_RDWR);
    }

    const std::uint16_t m_target;
    qtcpc::Listener m_listener;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;  // guards the rest
    bool m_open = true;
    std::vector<int> m_fds;
    std::vector<std::thread> m_pumps;
    std::thread m_acceptor;
};

}  // namespace screentest
