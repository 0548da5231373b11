#pragma once
// The byte layouts of the media-file stream: the protocol messages to and from the
// media-stream server, the stream header with its two format blocks, the heads in front
// of every encoded frame and the heads of the network pieces a frame is cut into.
// Readers check every length against what is there; writers never write past the area
// they are given.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/WinTypes.h"

namespace qvstream {

using Bytes = std::vector<BYTE>;

// Command codes (first byte of every message).
constexpr BYTE CMD_ACTIVE = 0x30;  // also STREAM_HELLO and the server's link check
constexpr BYTE CMD_REQUEST_LOGIN_SCREEN_SERVER = 0x11;
constexpr BYTE CMD_RESPONSE_LOGIN_SCREEN_SERVER = 0x81;
constexpr BYTE CMD_REQUEST_START_RECV_SCREEN_DATA = 0x13;
constexpr BYTE CMD_RESPONSE_START_RECV_SCREEN_DATA = 0x83;
constexpr BYTE CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA = 0x41;
constexpr BYTE CMD_STREAM_DATA = 0x32;

constexpr BYTE STREAM_HELLO_BODY = 2;
constexpr BYTE CMD_ACTIVE_BODY = 0;

// Kinds of CMD_STREAM_DATA and of frames.
constexpr BYTE STREAM_KIND_AUDIO = 0xAA;
constexpr BYTE STREAM_KIND_VIDEO = 0xAB;
constexpr BYTE STREAM_KIND_VIDEO_KEY = 0xAC;
constexpr BYTE STREAM_KIND_HEADER = 0xAD;

constexpr std::size_t kStreamDataPrefix = 3;      // code, kind, flags
constexpr std::size_t kMaxStreamPayload = 51197;  // what the outgoing buffer takes
constexpr std::size_t kMaxKeptHeader = 4096;      // headers kept by receivers
// The longest message a receiver takes (its receive buffers); a longer one ends its link.
constexpr std::size_t kMaxMessage = 10240;
// A piece is at most SendPackSize less this.
constexpr std::size_t kSendPackReserve = 50;
// The largest SendPackSize whose pieces still fit one message with its 3-byte prefix; the
// sender cuts at this size when set higher.
constexpr std::size_t kMaxSendPackSize = kMaxMessage - kStreamDataPrefix + kSendPackReserve;
constexpr std::size_t kMaxSentHeader = 5120;  // the sender's header area

Bytes MakeHello();
Bytes MakeActive();
Bytes MakeLogin(WORD userId, DWORD password);
Bytes MakeStartRecv(WORD srcId, DWORD srcPassword, bool start);
// {0x32, kind, first | (version & 0x3F) << 1 | last << 7, data}; empty when the payload
// is longer than kMaxStreamPayload.
Bytes MakeStreamData(BYTE kind, BYTE version, const BYTE* data, std::size_t length, bool first, bool last);
// A server's answer: code, u16 error and one byte more (answers are longer than 2).
Bytes MakeAnswer(BYTE code, WORD error);
Bytes MakeStartStop(bool start);

// A client request as the server reads it.
struct ClientRequest {
    BYTE code = 0;
    WORD userId = 0;     // login: the member; start/stop: the source
    DWORD password = 0;  // login: the media password; start/stop: the stream's password
    bool start = false;  // start/stop request: 1 start, 0 stop
    BYTE kind = 0;       // stream data
    BYTE flags = 0;
};
// False for a message that is too short for its code or has an unknown code.
bool ParseClientRequest(const BYTE* data, std::size_t length, ClientRequest& out);

// ST_STREAM_FORMAT_BLOCK: byte id, byte length n, n bytes.
struct FormatBlock {
    BYTE id = 0;
    Bytes format;  // at most 255 bytes
};

// ST_STREAM_HEADER: byte 0 bit 0 audio, bit 1 video, bits 2..7 version; byte 1 and 2 the
// lengths of the audio and video blocks (format length + 2, 0 without); the blocks.
struct StreamHeaderView {
    bool hasAudio = false;
    bool hasVideo = false;
    BYTE version = 0;
    // Each block as id and format bytes inside the parsed data; null without.
    const BYTE* audioFormat = nullptr;
    std::size_t audioFormatLength = 0;
    BYTE audioId = 0;
    const BYTE* videoFormat = nullptr;
    std::size_t videoFormatLength = 0;
    BYTE videoId = 0;
};
// False for a header of 3 bytes or less, or whose blocks do not lie inside it or
// disagree with the lengths in bytes 1 and 2.
bool ParseStreamHeader(const BYTE* data, std::size_t length, StreamHeaderView& out);
// Empty when a format is longer than 255 bytes.
Bytes MakeStreamHeader(BYTE version, const FormatBlock* audio, const FormatBlock* video);

// ST_STREAM_AUDIO_HEAD, 11 bytes.
constexpr std::size_t kAudioHead = 11;
struct AudioHead {
    BYTE version = 0;
    BYTE count = 0;
    DWORD timeMs = 0;
    DWORD durationMs = 0;
};
void WriteAudioHead(BYTE* p, const AudioHead& head);
bool ReadAudioHead(const BYTE* p, std::size_t length, AudioHead& out);

// ST_STREAM_VIDEO_HEAD, 8 bytes.
constexpr std::size_t kVideoHead = 8;
struct VideoHead {
    bool key = false;
    BYTE version = 0;
    BYTE keyCount = 0;
    BYTE sinceKey = 0;
    DWORD timeMs = 0;
};
void WriteVideoHead(BYTE* p, const VideoHead& head);
bool ReadVideoHead(const BYTE* p, std::size_t length, VideoHead& out);

// ST_SUBPACKET_HEAD: the first piece {sequence, 0, u16 piece length, u16 frame length},
// the later ones {sequence, number, u16 piece length}.
constexpr std::size_t kFirstPieceHead = 6;
constexpr std::size_t kLaterPieceHead = 4;
// The least headroom and piece limit the cutting needs.
constexpr std::size_t kMinHeadroom = kFirstPieceHead;
constexpr std::size_t kMinSendPackSize = 63;

// Cuts the frame of length L into pieces of at most sendPackSize - 50 bytes, writing each
// piece's head into the bytes just before the piece's data: the frame needs 6 bytes of
// headroom before it, and bytes of the frame already handed on are overwritten. sink is
// called once per piece, in order, with the piece (head and data) and whether it is the
// first and the last; it must take what it needs before it returns.
using PieceSink = std::function<void(const BYTE* piece, std::size_t length, bool first, bool last)>;
void CutFrame(BYTE* frame, std::size_t frameLength, BYTE sequence, std::size_t sendPackSize, const PieceSink& sink);

}  // namespace qvstream
