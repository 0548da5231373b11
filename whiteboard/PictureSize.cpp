/*
 * Reads a picture's width and height from its header. ReadPictureSize tells BMP, PNG, GIF and JPEG
 * apart by their first bytes and reads their fixed fields, walking a JPEG's segments until its
 * frame header. ReadPictureFileSize gives it at most the first 1 MiB of a file.
 */
#include "whiteboard/PictureSize.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "whiteboard/WBBytes.h"

namespace qv::wb {

namespace {

std::uint16_t Be16(const BYTE* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t Be32(const BYTE* p)
{
    return (static_cast<std::uint32_t>(Be16(p)) << 16) | Be16(p + 2);
}

bool Jpeg(const BYTE* d, std::size_t n, LONG* w, LONG* h)
{
    std::size_t pos = 2;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF)
            return false;
        const BYTE marker = d[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // These markers have no length field and take two bytes.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        const std::size_t length = Be16(d + pos + 2);
        // The length counts its own two bytes, so pos moves by 2 + length to the next marker.
        if (length < 2)
            return false;
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // After the marker and length, pos + 4 holds the precision, then the height at pos + 5
            // and the width at pos + 7, both big-endian.
            if (pos + 9 > n)
                return false;
            *h = Be16(d + pos + 5);
            *w = Be16(d + pos + 7);
            return *w > 0 && *h > 0;
        }
        pos += 2 + length;
    }
    return false;
}

}  // namespace

bool ReadPictureSize(const BYTE* d, std::size_t n, LONG* w, LONG* h)
{
    if (!d || !w || !h)
        return false;
    if (n >= 26 && d[0] == 'B' && d[1] == 'M') {
        const LONG bw = GetI32(d + 18), bh = GetI32(d + 22);
        // The height's sign only gives the row order, so its magnitude is kept; INT32_MIN is
        // refused because it has no positive counterpart.
        if (bw <= 0 || bh == 0 || bh == INT32_MIN)
            return false;
        *w = bw;
        *h = bh < 0 ? -bh : bh;
        return true;
    }
    if (n >= 24 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
        const std::uint32_t pw = Be32(d + 16), ph = Be32(d + 20);
        if (pw == 0 || ph == 0 || pw > 0x7FFFFFFF || ph > 0x7FFFFFFF)
            return false;
        *w = static_cast<LONG>(pw);
        *h = static_cast<LONG>(ph);
        return true;
    }
    if (n >= 10 && std::memcmp(d, "GIF8", 4) == 0) {
        *w = GetU16(d + 6);
        *h = GetU16(d + 8);
        return *w > 0 && *h > 0;
    }
    if (n >= 4 && d[0] == 0xFF && d[1] == 0xD8)
        return Jpeg(d, n, w, h);
    return false;
}

bool ReadPictureFileSize(const std::string& path, LONG* w, LONG* h)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Headers sit at the start; a JPEG's frame header may follow large metadata.
    std::vector<BYTE> head(1 << 20);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return ReadPictureSize(head.data(), head.size(), w, h);
}

}  // namespace qv::wb
