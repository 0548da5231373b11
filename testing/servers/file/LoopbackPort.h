#pragma once
// A loopback TCP port for tests and benchmarks: bound and never listened on, so while it
// is held a connect to it is refused, and once released a server may take it.

#include <cstdint>

class CLoopbackPort {
public:
    CLoopbackPort();
    ~CLoopbackPort();
    CLoopbackPort(const CLoopbackPort&) = delete;
    CLoopbackPort& operator=(const CLoopbackPort&) = delete;

    std::uint16_t Port() const { return m_port; }
    int Fd() const { return m_fd; }
    // A port free right now (the number of a port bound and released at once).
    static std::uint16_t Free();

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};
