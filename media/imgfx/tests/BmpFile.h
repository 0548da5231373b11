/*
 * Make lays down the BMP as bytes in a vector: a 14-byte file header and a 40-byte info header
 * written field by field through Put, then the pixel rows from the picture's bottom row up. Each
 * row's three bytes a pixel are padded to a multiple of 4. The bits and compression arguments
 * change only those two header fields; the rows are laid out the same whatever they are. Save
 * writes the finished vector to a path.
 */
#pragma once
// Builds 24-bit BMP files for the logo tests and seeds: bottom-up rows, padded to 4 bytes.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bmpfile {

struct Bgr {
    unsigned char b, g, r;
};

// Appends the low `bytes` bytes of v in little-endian order, lowest first: Put(out, 54, 4) appends
// 0x36, 0, 0, 0.
inline void Put(std::vector<unsigned char>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// pixel(x, y) gives the colour of picture column x, row y (0 = top).
inline std::vector<unsigned char> Make(int w, int h, const std::function<Bgr(int, int)>& pixel, int bits = 24,
                                       std::uint32_t compression = 0)
{
    // Rounds three bytes a pixel up to a multiple of 4: w = 5 gives 15, rounded to 16; w = 20
    // gives 60, unchanged.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<unsigned char> out;
    out.push_back('B');
    out.push_back('M');
    // The file size is both headers (14 + 40 = 54 bytes) plus h padded rows.
    Put(out, 54 + stride * h, 4);
    Put(out, 0, 4);
    // The pixels start right after the two headers, at 54; the 40 that follows is the info
    // header's own size.
    Put(out, 54, 4);
    Put(out, 40, 4);
    Put(out, static_cast<std::uint32_t>(w), 4);
    // A positive height means bottom-up rows, which is the order the loop below writes.
    Put(out, static_cast<std::uint32_t>(h), 4);
    Put(out, 1, 2);
    Put(out, static_cast<std::uint32_t>(bits), 2);
    // The pixel bytes below are three a pixel whatever bits and compression say, so tests can
    // write headers that disagree with the rows.
    Put(out, compression, 4);
    Put(out, static_cast<std::uint32_t>(stride * h), 4);
    Put(out, 2835, 4);
    Put(out, 2835, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    // The first row in memory is the picture's bottom row, so pixel() is asked for rows from h - 1
    // down to 0.
    for (int row = h - 1; row >= 0; --row) {
        for (int x = 0; x < w; ++x) {
            const Bgr c = pixel(x, row);
            // Each pixel is stored blue, green, red.
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (int p = w * 3; p < stride; ++p)
            out.push_back(0);
    }
    return out;
}

inline bool Save(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty vector counts as written. fclose runs on both paths, and the result is false if the
    // write was short or the close failed.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace bmpfile
