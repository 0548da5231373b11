#pragma once
// Layouts of the FEC form of the video packet and of the 512-byte block that the frames
// are packed into.
//
// Packet: type 3, u16 media id, flags (bit 0 bFEC = 1, bit 1 key frame), m (bits 0-6),
// then an optional parity symbol of the previous group and the data symbol, 516 bytes
// each. Block: byte 0 bits 0-1 the piece count, three u16 piece lengths (bits 0-9), the
// pieces from byte 7. Piece: frame number, piece number (bits 0-6) with the last-piece
// bit 7, u32 timestamp, then the frame bytes.

#include "platform/WinTypes.h"

constexpr int FEC_PACKET_HEADER_SIZE = 5;
constexpr int FEC_BLOCK_SIZE = 512;
constexpr int FEC_SYMBOL_SIZE = 4 + FEC_BLOCK_SIZE;  // 516
constexpr int FEC_BLOCK_HEADER_SIZE = 7;
constexpr int FEC_PIECE_HEADER_SIZE = 6;
constexpr int FEC_MAX_PIECES = 3;
constexpr BYTE FEC_PIECE_LAST = 0x80;
constexpr int FEC_PACKET_MAX_SIZE = FEC_PACKET_HEADER_SIZE + 2 * FEC_SYMBOL_SIZE;  // 1037

struct FecVideoPacket {
    WORD wMediaID = 0;
    bool keyFrame = false;
    int m = 0;
    const BYTE* symbols = nullptr;  // whole symbols only
    int symbolCount = 0;
};

// Writes the 5-byte header.
void BuildFecPacketHeader(BYTE* out, WORD wMediaID, bool keyFrame, int m);
// False when shorter than the header, not video or not the FEC form. The symbols are
// the whole 516-byte symbols after the header (possibly none).
bool ParseFecPacket(const BYTE* packet, int length, FecVideoPacket* out);

struct FecBlockLayout {
    int pieceCount = 0;
    int pieceLength[FEC_MAX_PIECES] = {};
    int pieceOffset[FEC_MAX_PIECES] = {};
};

// Reads the block header. False when the block is too short for its header or when the
// header and the pieces it announces do not fit in the block.
bool ReadFecBlockLayout(const BYTE* block, int length, FecBlockLayout* out);

struct FecPieceHeader {
    BYTE frameNumber = 0;
    int pieceNumber = 0;
    bool last = false;
    DWORD timestamp = 0;

    void Write(BYTE* out) const;
    // False when shorter than the piece header.
    bool Read(const BYTE* piece, int length);
};
