#include "outside/recfile/RecFileLayout.h"

#include <cstring>

#include <zlib.h>

namespace recfile {

namespace {

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

constexpr std::size_t kCheckedHeadBytes = 20;

}  // namespace

void EncodeFileStart(std::uint8_t out[kFileStartSize])
{
    std::memcpy(out, kSignature, sizeof kSignature);
    Put16(out + 8, kLayoutVersion);
    Put16(out + 10, static_cast<std::uint16_t>(kFileStartSize));
    Put32(out + 12, 0);
}

bool IsFileStart(const std::uint8_t* data, std::size_t size)
{
    return size >= kFileStartSize && std::memcmp(data, kSignature, sizeof kSignature) == 0 &&
           Get16(data + 8) == kLayoutVersion && Get16(data + 10) == kFileStartSize;
}

void EncodeChunkHead(const ChunkHead& head, std::uint8_t out[kChunkHeadSize])
{
    Put16(out, head.kind);
    Put16(out + 2, head.type);
    Put32(out + 4, head.flag);
    Put32(out + 8, head.length);
    Put32(out + 12, head.timeMs);
    Put32(out + 16, head.dataCrc);
    Put32(out + 20, DataCrc(out, kCheckedHeadBytes));
}

bool DecodeChunkHead(const std::uint8_t in[kChunkHeadSize], ChunkHead& head)
{
    if (GetLe32(in + 20) != DataCrc(in, kCheckedHeadBytes))
        return false;
    head.kind = Get16(in);
    head.type = Get16(in + 2);
    head.flag = GetLe32(in + 4);
    head.length = GetLe32(in + 8);
    head.timeMs = GetLe32(in + 12);
    head.dataCrc = GetLe32(in + 16);
    return true;
}

std::uint32_t GetLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t DataCrc(const void* data, std::size_t size)
{
    // zlib takes uInt lengths; the writer's records are at most 4 GiB - 1 anyway.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        const uInt n = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, p, n);
        p += n;
        size -= n;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace recfile
