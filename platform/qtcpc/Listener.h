#pragma once
// The listening side of the transport, for the reference servers.

#include <atomic>
#include <cstdint>

namespace qtcpc {

// A listening socket on 127.0.0.1 (or the given address) for the reference servers.
class Listener {
public:
    Listener() = default;
    ~Listener();
    // port 0 takes any free port; false when it cannot listen.
    bool Listen(const char* address, std::uint16_t port);
    std::uint16_t Port() const { return m_port; }
    // A connected socket fd, or -1 on timeout, error or after Close (timeoutMs < 0 waits
    // for ever).
    int Accept(int timeoutMs);
    // Stops listening; wakes a thread blocked in Accept.
    void Close();

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_closed{false};
};

}  // namespace qtcpc
