#pragma once
// Puts the network pieces of the stream (ST_SUBPACKET_HEAD and payload, several may
// come in one call) back together into frames and hands each whole frame on. A piece
// that does not continue the frame being assembled drops it; pieces that do not fit the
// data they came in end the walk. Called by one thread at a time.

#include <atomic>
#include <cstddef>

#include "platform/WinTypes.h"
#include "streaming/NSSBufferAllocator.h"
#include "streaming/StreamResult.h"

class CQVFrmMaker {
public:
    CQVFrmMaker() = default;
    virtual ~CQVFrmMaker();
    CQVFrmMaker(const CQVFrmMaker&) = delete;
    CQVFrmMaker& operator=(const CQVFrmMaker&) = delete;

    HRESULT OnData(const BYTE* data, std::size_t length);
    // Frames completed, and pieces or frames dropped as broken.
    long Frames() const { return m_frames.load(); }
    long Dropped() const { return m_dropped.load(); }

protected:
    // One whole frame (its kind is its first byte); the buffer stays the caller's, an
    // implementation that keeps it takes a reference.
    virtual HRESULT OnFrame(CNSSBuffer* frame, BYTE sequence) = 0;
    // Forgets the frame being assembled.
    void ResetAssembly();

private:
    HRESULT OnFirstPacket(const BYTE* piece, std::size_t length);
    HRESULT OnSubPacket(const BYTE* piece, std::size_t length);
    void Complete();

    BYTE m_sequence = 0;
    BYTE m_lastPiece = 0;
    WORD m_total = 0;
    WORD m_have = 0;
    NSSBufferPtr m_frame;
    std::atomic<long> m_frames{0};
    std::atomic<long> m_dropped{0};
};
