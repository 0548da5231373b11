/*
 * Rebuilds frames from stream pieces: OnData walks back-to-back pieces, reading each one's length
 * at offset 2 and its piece index at byte 1. Index 0 starts a frame whose total size sits at
 * offset 4; later pieces must carry the same sequence byte and the next index. m_frame, m_total
 * and m_have hold the frame under assembly until m_have reaches m_total, when Complete hands it to
 * OnFrame.
 */
#include "streaming/QVFrmMaker.h"

#include <cerrno>
#include <cstring>

#include "common/TraceLog.h"
#include "platform/LittleEndian.h"
#include "streaming/StreamFormats.h"

CQVFrmMaker::~CQVFrmMaker() = default;

void CQVFrmMaker::ResetAssembly()
{
    m_frame.reset();
    m_total = 0;
    m_have = 0;
}

HRESULT CQVFrmMaker::OnData(const BYTE* data, std::size_t length)
{
    if (data == nullptr || length == 0)
        return E_INVALIDARG;
    std::size_t at = 0;
    // Bytes left over that are too few for a piece head are ignored.
    while (at + qvstream::kLaterPieceHead <= length) {
        const BYTE* piece = data + at;
        const std::size_t left = length - at;
        const std::size_t pieceLength = qv::GetLe16(piece + 2);
        const std::size_t head = piece[1] == 0 ? qvstream::kFirstPieceHead : qvstream::kLaterPieceHead;
        // The length includes the head, so the check against the head size also stops a zero
        // length from looping forever.
        if (pieceLength > left || pieceLength < head) {
            ++m_dropped;
            break;
        }
        if (piece[1] == 0)
            OnFirstPacket(piece, pieceLength);
        else
            OnSubPacket(piece, pieceLength);
        at += pieceLength;
    }
    return S_OK;
}

HRESULT CQVFrmMaker::OnFirstPacket(const BYTE* piece, std::size_t length)
{
    if (m_frame)
        ++m_dropped;  // an unfinished frame
    ResetAssembly();
    const WORD total = qv::GetLe16(piece + 4);
    const std::size_t payload = length - qvstream::kFirstPieceHead;
    // A first piece carrying more payload than the frame's total, say 1200 bytes for 1000, is
    // refused.
    if (payload > total || total == 0) {
        ++m_dropped;
        return E_FAIL;
    }
    m_frame = CNSSBufferAllocator::Library().Get(total);
    if (!m_frame) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CQVFrmMaker::AllocBuffer Failed error=%d, size=%d\n", errno, total);
        ++m_dropped;
        return E_FAIL;
    }
    m_frame->SetLength(total);
    m_sequence = piece[0];
    m_lastPiece = 0;
    m_total = total;
    m_have = static_cast<WORD>(payload);
    std::memcpy(m_frame->GetBuffer(), piece + qvstream::kFirstPieceHead, payload);
    if (m_have == m_total)
        Complete();
    return S_OK;
}

HRESULT CQVFrmMaker::OnSubPacket(const BYTE* piece, std::size_t length)
{
    const std::size_t payload = length - qvstream::kLaterPieceHead;
    if (!m_frame || piece[0] != m_sequence || piece[1] != static_cast<BYTE>(m_lastPiece + 1) ||
        payload > static_cast<std::size_t>(m_total - m_have)) {
        WriteTraceLevel(TRACE_LEVEL_INFO,
                        "OnSubPacket is failed lastSeqnum=%d, LastSubSeqnum=%d, curSeqNum=%d, packetsize=%d\n",
                        m_sequence, m_lastPiece, piece[0], piece[1]);
        // The frame under assembly is kept, so its later pieces fail here too until the next first
        // piece, which counts it dropped again.
        ++m_dropped;
        return E_FAIL;
    }
    std::memcpy(m_frame->GetBuffer() + m_have, piece + qvstream::kLaterPieceHead, payload);
    m_have = static_cast<WORD>(m_have + payload);
    m_lastPiece = piece[1];
    if (m_have == m_total)
        Complete();
    return S_OK;
}

void CQVFrmMaker::Complete()
{
    // The assembler is reset before OnFrame runs, while the local pointer keeps the buffer alive
    // through the call.
    NSSBufferPtr frame = std::move(m_frame);
    const BYTE sequence = m_sequence;
    ResetAssembly();
    ++m_frames;
    OnFrame(frame.get(), sequence);
}
