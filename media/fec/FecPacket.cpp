/*
 * Writes and reads the little-endian headers of the FEC video packet, of the block that places up
 * to three pieces, and of each piece.
 */
#include "media/fec/FecPacket.h"

#include "media/packets/ByteOrder.h"
#include "media/packets/MediaPacket.h"

void BuildFecPacketHeader(BYTE* out, WORD wMediaID, bool keyFrame, int m)
{
    out[0] = MD_PACKET_VIDEO;
    PutLe16(out + 1, wMediaID);
    out[3] = static_cast<BYTE>(MD_VIDEO_FLAG_FEC | (keyFrame ? MD_VIDEO_FLAG_KEY : 0));
    // Only 7 bits of m are kept, and bit 7 of this byte is always written as zero.
    out[4] = static_cast<BYTE>(m & 0x7F);
}

bool ParseFecPacket(const BYTE* packet, int length, FecVideoPacket* out)
{
    if (!packet || !out || length < FEC_PACKET_HEADER_SIZE || packet[0] != MD_PACKET_VIDEO)
        return false;
    if ((packet[3] & MD_VIDEO_FLAG_FEC) == 0)
        return false;
    out->wMediaID = GetLe16(packet + 1);
    out->keyFrame = (packet[3] & MD_VIDEO_FLAG_KEY) != 0;
    out->m = packet[4] & 0x7F;
    out->symbols = packet + FEC_PACKET_HEADER_SIZE;
    // Only whole symbols are counted: 1037 bytes give (1037 - 5) / 516 = 2, and 600 bytes give 1,
    // with the trailing 79 bytes ignored.
    out->symbolCount = (length - FEC_PACKET_HEADER_SIZE) / FEC_SYMBOL_SIZE;
    return true;
}

bool ReadFecBlockLayout(const BYTE* block, int length, FecBlockLayout* out)
{
    if (!block || !out || length <= FEC_BLOCK_HEADER_SIZE)
        return false;
    out->pieceCount = block[0] & 0x03;
    int offset = FEC_BLOCK_HEADER_SIZE;
    // All three lengths are read whatever pieceCount says. With lengths 100, 200 and 0 the offsets
    // are 7, 107 and 307, and the pieces end at byte 307.
    for (int i = 0; i < FEC_MAX_PIECES; ++i) {
        out->pieceLength[i] = GetLe16(block + 1 + 2 * i) & 0x3FF;
        out->pieceOffset[i] = offset;
        offset += out->pieceLength[i];
    }
    // The header counts too: pieces that would run past the block are not read.
    return offset <= length;
}

void FecPieceHeader::Write(BYTE* out) const
{
    out[0] = frameNumber;
    out[1] = static_cast<BYTE>((pieceNumber & 0x7F) | (last ? FEC_PIECE_LAST : 0));
    PutLe32(out + 2, timestamp);
}

bool FecPieceHeader::Read(const BYTE* piece, int length)
{
    if (!piece || length < FEC_PIECE_HEADER_SIZE)
        return false;
    frameNumber = piece[0];
    pieceNumber = piece[1] & 0x7F;
    last = (piece[1] & FEC_PIECE_LAST) != 0;
    timestamp = GetLe32(piece + 2);
    return true;
}
