/*
 * Builds a whole PNG in memory and writes it in one go. Each RGB row gets a leading filter byte,
 * and the rows are zlib-compressed into a single IDAT chunk. Chunk frames IHDR, IDAT and IEND,
 * using PutU32 for the big-endian length and CRC fields.
 */
#pragma once
// Writes an RGB picture as a PNG file (zlib), for screenshots a person looks at.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pngfile {

inline void PutU32(std::vector<unsigned char>& out, std::uint32_t v)
{
    // Most significant byte first: v = 0x01020304 pushes 01, 02, 03, 04, the byte order PNG uses
    // for every integer.
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<unsigned char>(v >> s));
}

inline void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
{
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the four type bytes and the data but not the length, so both go into one body
    // before crc32 runs over it.
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutU32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// rgb: width * height * 3 bytes, top row first.
inline bool Write(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb)
{
    std::vector<unsigned char> raw;
    for (int y = 0; y < height; ++y) {
        // Filter type 0 (none) starts each row, so a 2x1 picture gives 1 + 6 = 7 raw bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<long>(y) * width * 3,
                   rgb.begin() + static_cast<long>(y + 1) * width * 3);
    }
    // compressBound is the worst-case output size; compress then overwrites packedSize with the
    // real length, which the resize keeps.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    PutU32(ihdr, static_cast<std::uint32_t>(width));
    PutU32(ihdr, static_cast<std::uint32_t>(height));
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods 0.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(file, "IHDR", ihdr);
    Chunk(file, "IDAT", packed);
    Chunk(file, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Buffered bytes can still fail to reach the file at close, so true needs both a whole fwrite
    // and a successful fclose.
    return std::fclose(f) == 0 && ok;
}

}  // namespace pngfile
