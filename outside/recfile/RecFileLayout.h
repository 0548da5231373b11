#pragma once
// The layout of a conference recording file (.qrf). All numbers are little-endian.
//
//   file start, 16 bytes:
//     0  8  signature 89 'Q' 'R' 'F' 0D 0A 1A 0A (catches text-mode copies and truncation)
//     8  2  u16 layout version, 1
//    10  2  u16 size of the file start, 16
//    12  4  reserved, zero
//   then chunks, back to back, until the end of the file:
//     0  2  u16 kind: 1 header block, 2 stream description, 3 record; other kinds are skipped
//     2  2  u16 record type (REC_STREAM_TYPE, never 0) for a record, else 0
//     4  4  u32 record flag (the reader hands out its low 16 bits as the record id);
//           the stream's index from 1 for a stream description, else 0
//     8  4  u32 length of the bytes that follow the chunk head
//    12  4  u32 time position in ms since the writer opened the file; never decreasing
//    16  4  u32 CRC-32 of the bytes that follow
//    20  4  u32 CRC-32 of the head's first 20 bytes
//    24     the bytes: 332 for a header block, 68 for a stream description
//
// There is no index and no trailer: a reader scans forwards, and the first chunk whose head
// is incomplete, fails its check, runs past the end of the file, goes back in time or
// breaks the rules above ends the recording. So a file cut off by a crash or a power loss
// reads up to its last whole chunk.

#include <cstddef>
#include <cstdint>

namespace recfile {

inline constexpr std::uint8_t kSignature[8] = {0x89, 'Q', 'R', 'F', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr std::uint16_t kLayoutVersion = 1;
inline constexpr std::size_t kFileStartSize = 16;
inline constexpr std::size_t kChunkHeadSize = 24;

enum ChunkKind : std::uint16_t {
    kChunkHeaderBlock = 1,
    kChunkStream = 2,
    kChunkRecord = 3,
};

struct ChunkHead {
    std::uint16_t kind = 0;
    std::uint16_t type = 0;
    std::uint32_t flag = 0;
    std::uint32_t length = 0;
    std::uint32_t timeMs = 0;
    std::uint32_t dataCrc = 0;
};

void EncodeFileStart(std::uint8_t out[kFileStartSize]);
// True when the bytes start a recording of the layout version this code reads.
bool IsFileStart(const std::uint8_t* data, std::size_t size);

void EncodeChunkHead(const ChunkHead& head, std::uint8_t out[kChunkHeadSize]);
// False when the head's own check fails.
bool DecodeChunkHead(const std::uint8_t in[kChunkHeadSize], ChunkHead& head);

std::uint32_t DataCrc(const void* data, std::size_t size);

}  // namespace recfile
