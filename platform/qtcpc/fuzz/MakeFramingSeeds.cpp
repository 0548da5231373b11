// Writes the seeds of the framing fuzz target: streams of several frames cut into writes
// at every kind of place (inside a header, across frames, one byte at a time).
// Usage: make_framing_seeds <platform/qtcpc/fuzz/corpus>

#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each frame is a 4-byte little-endian length, then n bytes counting up from n mod 256, so a
// 300-byte frame starts at 44.
Bytes Stream(const std::vector<std::size_t>& lengths)
{
    Bytes stream;
    for (std::size_t n : lengths) {
        for (int i = 0; i < 4; ++i)
            stream.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        for (std::size_t i = 0; i < n; ++i)
            stream.push_back(static_cast<std::uint8_t>(n + i));
    }
    return stream;
}

// Same layout as the fuzz input: capacity minus one as little-endian u16, then pieces of a size
// byte and that many bytes, so writeSize must be at most 255.
Bytes Seed(std::uint16_t capacityLess1, const Bytes& stream, std::size_t writeSize)
{
    Bytes seed{static_cast<std::uint8_t>(capacityLess1), static_cast<std::uint8_t>(capacityLess1 >> 8)};
    for (std::size_t at = 0; at < stream.size(); at += writeSize) {
        // The last piece takes the rest: 20 bytes with writeSize 6 give 6, 6, 6, 2.
        const std::size_t n = std::min(writeSize, stream.size() - at);
        seed.push_back(static_cast<std::uint8_t>(n));
        seed.insert(seed.end(), stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
    }
    return seed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const auto dir = std::filesystem::path(argv[1]) / "framed_connection";
    const Bytes several = Stream({10, 1, 300, 22, 5});
    qv::fuzz::WriteSeed(dir, "whole-writes", Seed(4095, several, 255));
    qv::fuzz::WriteSeed(dir, "byte-writes", Seed(4095, Stream({3, 7, 2}), 1));
    qv::fuzz::WriteSeed(dir, "cut-in-headers", Seed(4095, several, 6));
    // Capacity 100 against a 150-byte frame: the receiver must refuse the second frame.
    qv::fuzz::WriteSeed(dir, "frame-too-large", Seed(99, Stream({20, 150, 20}), 64));
    Bytes zero = Stream({8});
    // A header of length 0 followed by two bytes, which the receiver must refuse.
    zero.insert(zero.end(), {0, 0, 0, 0, 1, 2});
    qv::fuzz::WriteSeed(dir, "zero-length", Seed(4095, zero, 5));
    // Drops the last 3 bytes, so the stream ends inside its final frame.
    qv::fuzz::WriteSeed(dir, "ends-inside-frame", Seed(4095, Bytes(several.begin(), several.end() - 3), 100));
    return 0;
}
