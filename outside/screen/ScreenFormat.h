#pragma once
// The screen data a screen recorder writes and a screen decoder reads back. All numbers
// little-endian. A picture is cut into 64 x 64 tiles (the last column and row smaller);
// it travels as one or more records of at most 65,535 bytes, each holding whole tiles:
//
//   u8  version      kScreenFormatVersion
//   u16 width        of the whole picture, 1..kMaxScreenWidth
//   u16 height       1..kMaxScreenHeight, width * height <= kMaxScreenPixels
//   u16 picture      counts pictures (wraps); all records of a picture share it
//   u16 part         0 in a picture's first record, then 1, 2, ...
//   u16 tiles        number of tile entries that follow
//   tile entry:  u16 column, u16 row, u8 coding, u16 length, length bytes
//
// The record id tells a picture's first record from the rest:
//   kScreenRecordKey    first record of a key picture: every tile follows; playback can
//                       start here (written at the start, after an area change and
//                       every 10 s)
//   kScreenRecordDelta  first record of a picture holding only the tiles that changed
//                       since picture - 1
//   kScreenRecordMore   a further record of the same picture (part + 1)
//
// Tile coding: kTileZlib is the tile's pixels as B, G, R bytes, rows top down, deflated
// (zlib stream), lossless so text stays exact; kTileJpeg is a baseline JPEG of the tile,
// used for photo-like tiles where it is smaller than zlib and still faithful (TileCodec.h).

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t kScreenFormatVersion = 1;

enum ScreenRecordId : std::uint16_t {
    kScreenRecordKey = 1,
    kScreenRecordDelta = 2,
    kScreenRecordMore = 3,
};

enum ScreenTileCoding : std::uint8_t {
    kTileZlib = 0,
    kTileJpeg = 1,
};

inline constexpr int kScreenTileSize = 64;
inline constexpr int kMaxScreenWidth = 8192;
inline constexpr int kMaxScreenHeight = 8192;
inline constexpr long long kMaxScreenPixels = 7680LL * 4320;

inline constexpr std::size_t kMaxScreenRecord = 65535;
inline constexpr std::size_t kScreenRecordHead = 11;
inline constexpr std::size_t kScreenTileHead = 7;
// The most a tile's coded bytes may take: any tile fits in a record of its own.
inline constexpr std::size_t kMaxTileBytes = kMaxScreenRecord - kScreenRecordHead - kScreenTileHead;

// A tile's raw size is well inside what one record carries, whatever the coding adds.
static_assert(kScreenTileSize * kScreenTileSize * 3 * 2 < kMaxTileBytes);
