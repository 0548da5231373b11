#pragma once
// A raw socket peer for transport tests: it writes and reads the stream bytes directly,
// so tests control exactly how frames are cut into writes.

#include <cstdint>
#include <string>
#include <vector>

namespace qtcpc::test {

// The bytes of one frame: 4-byte little-endian length, then the payload.
std::vector<std::uint8_t> Frame(const std::vector<std::uint8_t>& payload);
std::vector<std::uint8_t> Header(std::uint32_t length);
// A payload of n bytes whose content depends on seed and position.
std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed);

void WriteAll(int fd, const void* data, std::size_t n);
// Reads exactly n bytes; fewer when the stream ended.
std::vector<std::uint8_t> ReadExactly(int fd, std::size_t n);
// True when the peer closed its end (read returns 0 or a reset) within a few seconds.
bool SeesClosed(int fd);

// A loopback TCP pair: Client() is a plain connected socket, Server() its accepted end.
class TcpPair {
public:
    TcpPair();
    ~TcpPair();
    int Client() const { return m_client; }
    int Server() const { return m_server; }
    // Hands the fd over to the caller (e.g. to a FramedConnection).
    int TakeClient();
    int TakeServer();

private:
    int m_client = -1;
    int m_server = -1;
};

}  // namespace qtcpc::test
