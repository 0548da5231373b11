/*
 * Rebuilds video frames from FEC packets. OnRecvFecData takes each packet's code field, replaces
 * the kit decoder when that field changes, and feeds every symbol in the packet to the kit. It
 * signals m_dataArrived when a block that has come out holds a frame end. GetFrame runs under the
 * same lock: it walks the pieces of the current block, and when the block is used up NextBlock
 * takes the next one, first from blocks a replaced kit left behind and then from the kit.
 * ProcessPiece appends each piece's data to m_frame until a piece marked last arrives. The block
 * position and the frame assembly state last across calls, so a frame can span several blocks and
 * several GetFrame calls.
 */
#include "media/fec/FecDecoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/TraceLog.h"

// The frame buffer starts at kInitialFrameBuffer bytes and is grown in ProcessPiece when a frame
// needs more.
CFecDecoder::CFecDecoder() : m_frame(kInitialFrameBuffer) {}

CFecDecoder::~CFecDecoder() = default;

void CFecDecoder::TakeKitOutput()
{
    if (!m_kit)
        return;
    // Flushing first makes the old kit give out everything it can, including blocks after a loss,
    // before they are copied into m_handedOver; NextBlock serves them ahead of the new kit's
    // blocks, so block order is kept.
    m_kit->Flush();
    std::vector<BYTE> block(m_kit->SymbolSize());
    while (m_kit->GetBlock(block.data()))
        m_handedOver.push_back(block);
    // A sender changing m on every packet must not pile blocks up here: the oldest give
    // way, as in the kit itself.
    while (m_handedOver.size() > static_cast<size_t>(CFecKitDecoder::kMaxReadyBlocks))
        m_handedOver.pop_front();
}

void CFecDecoder::InitFecDec()
{
    // OnRecvFecData calls this while it already holds m_lock, so the same thread takes the lock a
    // second time here.
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CFecDecoder::InitFecDec\r\n");
    // The frames already on their way are not thrown away with the old decoder.
    TakeKitOutput();
    m_kit = std::make_unique<CFecKitDecoder>(kKitCapacity, FEC_BLOCK_SIZE);
    // A new kit has no ready blocks, so NoteReadyBlocks starts counting again from 0.
    m_readyLookedAt = 0;
}

void CFecDecoder::CloseFecDec()
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CFecDecoder::CloseFecDec\r\n");
    // The kit's blocks are drained and thrown away here, unlike in InitFecDec, where they are
    // handed over.
    if (m_kit) {
        m_kit->Flush();
        BYTE block[FEC_BLOCK_SIZE];
        while (m_kit->GetBlock(block)) {
        }
    }
    m_kit.reset();
    m_readyLookedAt = 0;
    m_handedOver.clear();
    // -1 matches no 7-bit m, so the next packet always creates a kit again.
    m_lastM = -1;
}

void CFecDecoder::Flush()
{
    {
        std::lock_guard<qv::CCriticalSection> lock(m_lock);
        if (m_kit)
            m_kit->Flush();
    }
    // Set outside the lock, and even when the flush gave out nothing, so a waiter always wakes
    // after a Flush.
    m_dataArrived.Set();
}

bool CFecDecoder::WaitForData(DWORD ms)
{
    return m_dataArrived.Wait(ms);
}

void CFecDecoder::WakeWaiter()
{
    m_dataArrived.Set();
}

void CFecDecoder::OnRecvFecData(const BYTE* packet, int length)
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    // Byte 4 is read next, so a packet needs at least 5 bytes.
    if (!packet || length <= 4) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "ERROR********************CFecDecoder::OnRecvFecData 1\n");
        return;
    }
    // The low 7 bits of byte 4 name the code in use. A change replaces the kit, with the old kit's
    // blocks kept, and this happens before the payload checks below, so even a packet those checks
    // refuse can trigger it.
    const int m = packet[4] & 0x7F;
    if (m != m_lastM) {
        InitFecDec();
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "CFecDecoder::OnRecvFecData InitFecDec\r\n");
        m_lastM = m;
    }
    // The payload holds whole symbols, one or two per packet from CFecEncoder; bytes left over
    // after the last whole symbol are ignored by the integer division.
    const int payload = length - FEC_PACKET_HEADER_SIZE;
    if (payload < FEC_SYMBOL_SIZE) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT,
                        "ERROR      CFecDecoder::OnRecvFecData iDataLen < m_dwFecPackSize+4\r\n");
        return;
    }
    if (!m_kit) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "ERROR      CFecDecoder::OnRecvFecData m_pFecDec == NULL\r\n");
        return;
    }
    const BYTE* symbol = packet + FEC_PACKET_HEADER_SIZE;
    // Each symbol carries its own header, so the symbols of one packet can belong to different
    // groups.
    for (int i = 0; i < payload / FEC_SYMBOL_SIZE; ++i, symbol += FEC_SYMBOL_SIZE)
        m_kit->AddSymbol(symbol, FEC_SYMBOL_SIZE);
    NoteReadyBlocks();
}

namespace {

// A block that ends a frame, or one that cannot be walked (GetFrame drops it).
bool EndsAFrame(const BYTE* block)
{
    FecBlockLayout layout;
    if (!ReadFecBlockLayout(block, FEC_BLOCK_SIZE, &layout))
        return true;
    // One piece marked last anywhere in the block is enough, as is a piece that can't be read.
    for (int i = 0; i < layout.pieceCount; ++i) {
        FecPieceHeader piece;
        if (!piece.Read(block + layout.pieceOffset[i], layout.pieceLength[i]) || piece.last)
            return true;
    }
    return false;
}

}  // namespace

// m_readyLookedAt counts the kit's ready blocks that have already been inspected, so each block is
// walked only once: with 5 ready and 3 looked at, only indexes 3 and 4 are checked.
void CFecDecoder::NoteReadyBlocks()
{
    const int ready = m_kit->ReadyBlocks();
    // The kit may have let its oldest blocks go meanwhile.
    m_readyLookedAt = std::min(m_readyLookedAt, ready);
    // Blocks handed over from a replaced kit are not inspected here, so while any remain the
    // waiter is woken anyway.
    bool frameEnds = !m_handedOver.empty();
    for (; m_readyLookedAt < ready; ++m_readyLookedAt)
        frameEnds = EndsAFrame(m_kit->PeekBlock(m_readyLookedAt)) || frameEnds;
    if (frameEnds)
        m_dataArrived.Set();
}

// Loops until a block with a readable layout is found or none is left; unreadable blocks are
// logged and skipped, which drops their pieces.
bool CFecDecoder::NextBlock()
{
    for (;;) {
        if (!m_handedOver.empty()) {
            std::memcpy(m_block, m_handedOver.front().data(), FEC_BLOCK_SIZE);
            m_handedOver.pop_front();
        } else if (!m_kit || !m_kit->GetBlock(m_block)) {
            return false;
        } else if (m_readyLookedAt > 0) {
            // GetBlock removed the kit's front block, so the count of inspected blocks moves down
            // with it: 3 of 5 looked at becomes 2 of the remaining 4.
            --m_readyLookedAt;
        }
        FecBlockLayout layout;
        const bool valid = ReadFecBlockLayout(m_block, FEC_BLOCK_SIZE, &layout);
        if (valid) {
            m_layout = layout;
            m_nextPiece = 0;
            return true;
        }
        m_layout = FecBlockLayout();
        WriteTraceLevel(TRACE_LEVEL_ERROR,
                        "CFecDecoder::ReadRemainData m_nReminPos Size(%d) Error wPackSize1=%d,wPackSize2=%d,"
                        "wPackSize3=%d \n",
                        FEC_BLOCK_SIZE, layout.pieceLength[0], layout.pieceLength[1], layout.pieceLength[2]);
    }
}

// *frame points into m_frame, which the next call may overwrite or reallocate.
bool CFecDecoder::GetFrame(const BYTE** frame, int* length, DWORD* timestamp)
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    for (;;) {
        while (m_nextPiece < m_layout.pieceCount) {
            const int i = m_nextPiece++;
            // m_nextPiece is advanced before the piece is processed, so a piece that completes a
            // frame is not taken again on the next call.
            if (ProcessPiece(m_block + m_layout.pieceOffset[i], m_layout.pieceLength[i])) {
                *frame = m_frame.data();
                *length = m_frameLength;
                *timestamp = m_timestamp;
                return true;
            }
        }
        if (!NextBlock())
            return false;
    }
}

// m_frameNumber and m_haveFrameNumber are kept, so the rest of a dropped frame, even a later piece
// 0 of it, is refused until a new frame number arrives.
void CFecDecoder::DropFrame()
{
    m_assembling = false;
    m_frameLength = 0;
    m_expectedPiece = 0;
}

bool CFecDecoder::ProcessPiece(const BYTE* piece, int length)
{
    FecPieceHeader header;
    if (!header.Read(piece, length)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CFecDecoder::ProcessFrameData 1\n");
        return false;
    }
    // Piece numbers have 7 bits: a frame of more than 128 pieces counts 0 again while it
    // goes on. Such a 0 is no frame start: only a new frame number starts a frame.
    const bool continues =
        m_assembling && header.frameNumber == m_frameNumber && header.pieceNumber == (m_expectedPiece & 0x7F);
    // Example: frame 5 is dropped at piece 3. Pieces 4 and later of frame 5 fail both tests and
    // are refused, while piece 0 of frame 6 starts a new frame. While assembling, expected piece
    // 128 continues with piece number 0.
    if (!continues) {
        const bool starts = header.pieceNumber == 0 && (!m_haveFrameNumber || header.frameNumber != m_frameNumber);
        if (!starts) {
            WriteTraceLevel(TRACE_LEVEL_IMPORTANT,
                            "YYYYYYYYYYYYYYYYYProcessFrameData MainNo:%d,%d,SubNo:%d,%d,bEnd:%d\n", header.frameNumber,
                            m_frameNumber, header.pieceNumber, m_expectedPiece & 0x7F, header.last ? 1 : 0);
            DropFrame();
            return false;
        }
        m_assembling = true;
        m_haveFrameNumber = true;
        m_frameNumber = header.frameNumber;
        m_expectedPiece = 0;
        m_frameLength = 0;
    }

    const int dataLength = length - FEC_PIECE_HEADER_SIZE;
    // The test is written as a subtraction so that m_frameLength + dataLength is never formed
    // beyond the limit; a frame that would pass kMaxFrameSize is dropped as a whole.
    if (dataLength > kMaxFrameSize - m_frameLength) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "CFecDecoder::ProcessFrameData frame over %d bytes dropped\n",
                        kMaxFrameSize);
        DropFrame();
        return false;
    }
    const int needed = m_frameLength + dataLength;
    if (needed > static_cast<int>(m_frame.size())) {
        // Grows to 1.5 times what is needed, at least kInitialFrameBuffer and at most
        // kMaxFrameSize: needing 60000 gives 90000, while needing 600000 is capped at 786432.
        const int grown = std::min(kMaxFrameSize, std::max(kInitialFrameBuffer, needed + needed / 2));
        m_frame.resize(grown);
    }
    if (dataLength > 0)
        std::memcpy(m_frame.data() + m_frameLength, piece + FEC_PIECE_HEADER_SIZE, dataLength);
    m_frameLength = needed;
    ++m_expectedPiece;

    // Not the last piece, so assembly goes on with the next piece, possibly in a later block.
    if (!header.last)
        return false;
    m_assembling = false;
    m_expectedPiece = 0;
    // A frame whose pieces carried no data completes nothing.
    if (m_frameLength == 0)
        return false;
    // The frame takes the timestamp of its last piece; the encoder gives every piece of a frame
    // the same one.
    m_timestamp = header.timestamp;
    return true;
}
