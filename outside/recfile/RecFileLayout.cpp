/*
 * Converts the fixed parts of the recording layout to bytes and back: the file start, the chunk
 * head with its own check, and the CRC-32 used for both heads and chunk bytes. Field offsets
 * follow RecFileLayout.h, and DataCrc is zlib's CRC-32 fed in pieces.
 */
#include "outside/recfile/RecFileLayout.h"

#include <cstring>

#include <zlib.h>

#include "platform/LittleEndian.h"

namespace recfile {

namespace {

// The head's CRC covers offsets 0 to 19, so it can sit in the last four bytes without covering
// itself.
constexpr std::size_t kCheckedHeadBytes = 20;

}  // namespace

void EncodeFileStart(std::uint8_t out[kFileStartSize])
{
    std::memcpy(out, kSignature, sizeof kSignature);
    qv::PutLe16(out + 8, kLayoutVersion);
    qv::PutLe16(out + 10, static_cast<std::uint16_t>(kFileStartSize));
    qv::PutLe32(out + 12, 0);
}

bool IsFileStart(const std::uint8_t* data, std::size_t size)
{
    // The size check comes first, so memcmp and the reads never go past data; the reserved bytes
    // are not checked.
    return size >= kFileStartSize && std::memcmp(data, kSignature, sizeof kSignature) == 0 &&
           qv::GetLe16(data + 8) == kLayoutVersion && qv::GetLe16(data + 10) == kFileStartSize;
}

void EncodeChunkHead(const ChunkHead& head, std::uint8_t out[kChunkHeadSize])
{
    qv::PutLe16(out, head.kind);
    qv::PutLe16(out + 2, head.type);
    qv::PutLe32(out + 4, head.flag);
    qv::PutLe32(out + 8, head.length);
    qv::PutLe32(out + 12, head.timeMs);
    qv::PutLe32(out + 16, head.dataCrc);
    // Written last, once every field it covers is in out.
    qv::PutLe32(out + 20, DataCrc(out, kCheckedHeadBytes));
}

bool DecodeChunkHead(const std::uint8_t in[kChunkHeadSize], ChunkHead& head)
{
    // The check comes before any field is copied, so a failed head leaves head untouched.
    if (qv::GetLe32(in + 20) != DataCrc(in, kCheckedHeadBytes))
        return false;
    head.kind = qv::GetLe16(in);
    head.type = qv::GetLe16(in + 2);
    head.flag = qv::GetLe32(in + 4);
    head.length = qv::GetLe32(in + 8);
    head.timeMs = qv::GetLe32(in + 12);
    head.dataCrc = qv::GetLe32(in + 16);
    return true;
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
