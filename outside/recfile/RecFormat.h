#pragma once
// What a conference recording carries: its stream types and the fixed blocks the client
// hands the writer. The writer stores them; their insides belong to the client and player.

#include <cstddef>
#include <cstdint>

// REC_STREAM_TYPE: the streams of a recording and the kind of each record.
enum REC_STREAM_TYPE : std::uint16_t {
    REC_STREAM_END = 0,  // delivered by the reader once, after the last record
    REC_STREAM_AUDIO = 2,
    REC_STREAM_VIDEO = 3,
    REC_STREAM_DATA = 5,
    REC_STREAM_COMMAND = 6,
    REC_STREAM_MEDIA = 7,
    REC_STREAM_CHAT = 8,
};

// ST_REC_HEADER: u32 state-record version at 0, u32 room id at 260, room name at 264.
inline constexpr std::size_t kRecHeaderSize = 332;
// ST_REC_STREAM: u16 stream type, then the stream name (GBK, NUL-terminated) in 66 bytes.
inline constexpr std::size_t kRecStreamSize = 68;
