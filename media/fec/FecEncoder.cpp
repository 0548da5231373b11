/*
 * Packs encoded frames into blocks and sends them through the FEC kit. AddFrame splits a frame
 * into pieces that all carry the frame counter and one clock timestamp. AddPiece writes each piece
 * after the block header and records the piece count and the piece lengths at the front of the
 * block. CloseBlock encodes a full or flushed block and sends one packet: the header, then a
 * parity symbol when the kit has one, then the data symbol. SetParams and Close carry the group
 * number over into the next kit through SaveGroupNumber. m_lock guards all state, and the private
 * helpers run with it held.
 */
#include "media/fec/FecEncoder.h"

#include <cstring>
#include <mutex>

#include "media/packets/ByteOrder.h"

// Without a clock, the default clock supplies the piece timestamps.
CFecEncoder::CFecEncoder(qv::IClock* clock) : m_clock(clock ? clock : &qv::DefaultClock()) {}

BOOL CFecEncoder::SetParams(int k, int m, int symbolSize)
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    // A block holding at least one piece goes out under the old code before the kit is replaced;
    // opening a block always adds a piece, so the fill is larger than the header whenever a block
    // is open.
    if (m_fill > FEC_BLOCK_HEADER_SIZE)
        CloseBlock();
    m_fill = 0;
    // Must come before m_kit.reset(), because it reads the old kit's group position.
    SaveGroupNumber();
    m_kit.reset();
    m_k = k;
    m_m = m;
    // Any other symbol size leaves no kit, so AddFrame still packs blocks but CloseBlock sends
    // nothing.
    if (symbolSize != FEC_BLOCK_SIZE)
        return FALSE;
    // k + m symbols per group, of which k are data, numbered on from the saved group.
    m_kit = CFecKitEncoder::Create(k + m, k, symbolSize, m_nextGroup);
    return m_kit ? TRUE : FALSE;
}

void CFecEncoder::Close()
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    SaveGroupNumber();
    m_kit.reset();
    m_fill = 0;
}

void CFecEncoder::SetMediaID(WORD wMediaID)
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    m_wMediaID = wMediaID;
}

void CFecEncoder::SetFirstGroup(WORD group)
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    m_nextGroup = group;
}

void CFecEncoder::SetSender(IMediaSender* sender)
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    m_sender = sender;
}

void CFecEncoder::SaveGroupNumber()
{
    // A group the old code left half full is not continued under another code.
    if (m_kit)
        m_nextGroup = static_cast<WORD>(m_kit->NextGroup() + (m_kit->BlocksInGroup() > 0 ? 1 : 0));
}

int CFecEncoder::K()
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    return m_k;
}

int CFecEncoder::M()
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    return m_m;
}

void CFecEncoder::AddFrame(const BYTE* frame, int length, BOOL keyFrame)
{
    if (!frame || length <= 0)
        return;
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    m_keyFrame = keyFrame != FALSE;
    // A key frame starts in a fresh block instead of sharing one with the previous frame's pieces.
    if (m_keyFrame && m_fill > FEC_BLOCK_HEADER_SIZE)
        CloseBlock();
    // The counter is a BYTE, so frame numbers wrap from 255 to 0; the first frame is 1.
    ++m_frameCounter;

    FecPieceHeader header;
    header.frameNumber = m_frameCounter;
    header.timestamp = m_clock->TickMs();
    int offset = 0;
    for (int piece = 0; offset < length; ++piece) {
        header.pieceNumber = piece;
        const int taken = AddPiece(header, frame + offset, length - offset);
        // AddPiece returns the bytes it used, header included, so only the data part advances the
        // offset; the loop ends once the whole frame is placed.
        offset += taken - FEC_PIECE_HEADER_SIZE;
    }
}

void CFecEncoder::Flush()
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    if (m_fill > FEC_BLOCK_HEADER_SIZE)
        CloseBlock();
}

int CFecEncoder::AddPiece(const FecPieceHeader& pieceHeader, const BYTE* data, int dataLength)
{
    // A fill of 0 opens a new block: it is zeroed and its header space is reserved.
    if (m_fill == 0) {
        std::memset(m_block, 0, sizeof m_block);
        m_fill = FEC_BLOCK_HEADER_SIZE;
    }
    const int room = FEC_BLOCK_SIZE - m_fill;
    const int wanted = FEC_PIECE_HEADER_SIZE + dataLength;
    FecPieceHeader header = pieceHeader;
    // A piece is marked last only when the rest of the frame fits. Otherwise it fills the room,
    // and the rest goes to the next block: with 300 bytes of room and 1000 to place, 300 are
    // taken, of which 300 − FEC_PIECE_HEADER_SIZE are data.
    header.last = wanted <= room;
    const int taken = header.last ? wanted : room;

    BYTE* at = m_block + m_fill;
    header.Write(at);
    std::memcpy(at + FEC_PIECE_HEADER_SIZE, data, taken - FEC_PIECE_HEADER_SIZE);
    // The low 2 bits of byte 0 count the pieces, and each piece length is stored as 10 bits in a
    // 16-bit little-endian field, at bytes 1, 3 and 5 for pieces 1 to 3.
    const int count = (m_block[0] & 0x03) + 1;
    m_block[0] = static_cast<BYTE>((m_block[0] & ~0x03) | count);
    PutLe16(m_block + 1 + 2 * (count - 1), static_cast<WORD>(taken & 0x3FF));
    m_fill += taken;
    // Full after FEC_MAX_PIECES pieces or once filled to kCloseFill, so the next piece always
    // begins in a new block.
    if (count == FEC_MAX_PIECES || m_fill >= kCloseFill)
        CloseBlock();
    return taken;
}

void CFecEncoder::CloseBlock()
{
    // The fill is reset first, so the block is discarded even when nothing is sent because there
    // is no kit or k or m is 0.
    m_fill = 0;
    if (!m_kit || m_k == 0 || m_m == 0)
        return;
    m_kit->Encode(m_block, FEC_BLOCK_SIZE, m_dataSymbol);
    BuildFecPacketHeader(m_packet, m_wMediaID, m_keyFrame, m_m);
    int length = FEC_PACKET_HEADER_SIZE;
    // Packet length is the header plus one symbol, or two when a parity symbol of the previous
    // group rides in front.
    if (m_kit->TakeParity(m_packet + length))
        length += FEC_SYMBOL_SIZE;
    std::memcpy(m_packet + length, m_dataSymbol, FEC_SYMBOL_SIZE);
    length += FEC_SYMBOL_SIZE;
    if (m_sender)
        m_sender->SendPacket(m_packet, length);
}
