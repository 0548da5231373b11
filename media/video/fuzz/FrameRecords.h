#pragma once
// The input format of the video fuzz targets and their seed writers: one selector byte,
// then frames as records of a 16-bit little-endian length and that many bytes. A length
// past the end is cut to what is left.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzzframes {

using Frames = std::vector<std::vector<std::uint8_t>>;

// Calls onFrame with each frame, each in a buffer of its own so the sanitizer sees any
// read past it; stops when onFrame returns false.
template <typename OnFrame>
void ForEachFrame(const std::uint8_t* data, std::size_t size, OnFrame onFrame)
{
    std::size_t at = 1;
    while (at < size) {
        std::size_t length = 0;
        if (at + 2 <= size)
            length = data[at] | data[at + 1] << 8;
        at += 2;
        if (at > size)
            break;
        if (length > size - at)
            length = size - at;
        std::vector<std::uint8_t> frame(data + at, data + at + length);
        at += length;
        if (!onFrame(frame))
            break;
    }
}

// Writes selector and frames to path as one seed.
inline void WriteSeed(const std::string& path, std::uint8_t selector, const Frames& frames)
{
    std::vector<std::uint8_t> bytes{selector};
    for (const auto& f : frames) {
        bytes.push_back(static_cast<std::uint8_t>(f.size()));
        bytes.push_back(static_cast<std::uint8_t>(f.size() >> 8));
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

}  // namespace fuzzframes
