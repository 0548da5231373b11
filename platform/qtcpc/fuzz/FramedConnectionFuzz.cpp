// The transport's framing on the receiving side: the input's stream bytes reach a framed
// connection in writes of the sizes it gives, with a receive that does not wait after
// each write (so frames arrive cut anywhere) and waiting ones once the peer has closed.
// Every frame received must be the next frame of the stream, whole; when the stream is
// well-formed and every frame fits, all of them must arrive.
// Input: u16 receive capacity - 1, then pieces: u8 write size, that many stream bytes.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "platform/qtcpc/FramedConnection.h"
#include "platform/qtcpc/qtcpc.h"

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

// The frames of a complete stream up to the first one the receiver must refuse.
struct Reference {
    std::vector<std::vector<std::uint8_t>> frames;
    bool clean = true;  // ends on a frame boundary with nothing refused
};

Reference Parse(const std::vector<std::uint8_t>& stream, std::size_t capacity)
{
    Reference ref;
    std::size_t at = 0;
    while (at < stream.size()) {
        if (stream.size() - at < 4) {
            ref.clean = false;
            break;
        }
        std::uint32_t length = 0;
        for (int i = 3; i >= 0; --i)
            length = (length << 8) | stream[at + i];
        if (length < 1 || length > qtcpc::kMaxMessage || length > capacity || stream.size() - at - 4 < length) {
            ref.clean = false;
            break;
        }
        ref.frames.emplace_back(stream.begin() + static_cast<long>(at + 4),
                                stream.begin() + static_cast<long>(at + 4 + length));
        at += 4 + length;
    }
    return ref;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 200000)
        return 0;  // stays within the socket buffer, so the writes never block
    qv::fuzz::FuzzInput input(data, size);
    const std::size_t capacity = 1 + input.U16();
    std::vector<std::vector<std::uint8_t>> writes;
    std::vector<std::uint8_t> stream;
    while (!input.Empty()) {
        auto piece = input.Take(input.U8());
        stream.insert(stream.end(), piece.begin(), piece.end());
        writes.push_back(std::move(piece));
    }
    const Reference ref = Parse(stream, capacity);

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        std::abort();
    int buffer = 1 << 20;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    qtcpc::FramedConnection connection(fds[0]);
    std::vector<std::uint8_t> out(capacity);
    std::size_t received = 0;
    bool ended = false;
    auto take = [&](int result) {
        if (result < 0) {
            ended = true;
            return false;
        }
        if (result == 0)
            return false;
        Expect(received < ref.frames.size());
        const auto& expected = ref.frames[received++];
        Expect(static_cast<std::size_t>(result) == expected.size());
        Expect(std::memcmp(out.data(), expected.data(), expected.size()) == 0);
        return true;
    };
    for (const auto& piece : writes) {
        if (ended)
            break;  // the receiver has closed its end
        if (!piece.empty() &&
            send(fds[1], piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size()))
            std::abort();
        while (!ended && take(connection.Recv(out.data(), static_cast<int>(capacity), 0))) {
        }
    }
    shutdown(fds[1], SHUT_WR);
    while (!ended && take(connection.Recv(out.data(), static_cast<int>(capacity), 5000))) {
    }
    Expect(ended);
    if (ref.clean)
        Expect(received == ref.frames.size());
    close(fds[1]);
    return 0;
}
