/*
 * Collects the payloads of one frame's packets in a 128000-byte buffer. A packet is taken only
 * when it carries the expected frame number and the next fragment index. Any mismatch or overflow
 * logs the gap and resets. A start packet then restarts assembly.
 */
#include "media/packets/VideoReassembler.h"

#include <cstring>

#include "common/TraceLog.h"
#include "media/packets/MediaPacket.h"

CVideoReassembler::CVideoReassembler() : m_frame(kFrameBufferSize) {}

void CVideoReassembler::Reset()
{
    m_mainNum = 0;
    m_subNum = 0;
    m_length = 0;
}

bool CVideoReassembler::AddPacket(const BYTE* packet, int length, const BYTE** frame, int* frameLength)
{
    MdVideoPacket video;
    // FEC-form packets use another layout after byte 3 and are not assembled here.
    if (!ParseVideoPacket(packet, length, &video) || video.IsFec())
        return false;

    if (video.IsStart()) {
        m_mainNum = video.bMainNum;
        m_subNum = video.bSubNum;
        m_length = 0;
    }
    const bool inSequence = video.bMainNum == m_mainNum && video.bSubNum == m_subNum;
    // Subtracting from the buffer size keeps m_length plus the payload from overflowing; a frame
    // of exactly 128000 bytes still fits.
    if (!inSequence || video.dataLength > kFrameBufferSize - m_length) {
        WriteTraceLevel(TRACE_LEVEL_INFO,
                        "****RecvVideoData bMainNum=%d m_bMainNum=%d ,bSubNum=%d m_bSubNum=%d; start= %d , bEnd%d \r\n",
                        video.bMainNum, m_mainNum, video.bSubNum, m_subNum, video.IsStart() ? 1 : 0,
                        video.IsEnd() ? 1 : 0);
        Reset();
        return false;
    }
    if (video.dataLength > 0)
        std::memcpy(m_frame.data() + m_length, video.data, video.dataLength);
    m_length += video.dataLength;
    // The next packet must carry the following fragment index.
    ++m_subNum;

    if (!video.IsEnd())
        return false;
    const int assembled = m_length;
    Reset();
    // A frame whose packets carried no data is not delivered.
    if (assembled == 0)
        return false;
    *frame = m_frame.data();
    *frameLength = assembled;
    return true;
}
