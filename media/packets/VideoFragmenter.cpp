/*
 * Sends one frame as consecutive plain video packets that share a frame number. The first packet
 * carries the start flag, the last the end flag, and a one-packet frame carries both; fragment
 * indexes count up from 0.
 */
#include "media/packets/VideoFragmenter.h"

#include <cstring>

#include "media/packets/MediaPacket.h"

int CVideoFragmenter::SendFrame(BYTE* frame, int length, WORD wMediaID, const PacketSink& sink)
{
    if (!frame || length <= 0)
        return 0;
    // Empty frames have already returned, so they use no frame number; the 64th frame gets 64 &
    // 0x3F = 0.
    ++m_frameCounter;
    const BYTE mainNum = static_cast<BYTE>(m_frameCounter & 0x3F);
    // Rounds up: 3000 bytes make 3 packets carrying 1394, 1394 and 212 bytes.
    const int fragments = (length + MD_VIDEO_FRAGMENT_SIZE - 1) / MD_VIDEO_FRAGMENT_SIZE;
    for (int i = 0; i < fragments; ++i) {
        BYTE* data = frame + i * MD_VIDEO_FRAGMENT_SIZE;
        const int dataLength = i + 1 < fragments ? MD_VIDEO_FRAGMENT_SIZE : length - i * MD_VIDEO_FRAGMENT_SIZE;
        BYTE flags = 0;
        if (i == 0)
            flags |= MD_VIDEO_FLAG_START;
        if (i + 1 == fragments)
            flags |= MD_VIDEO_FLAG_END;
        BYTE* packet = data - MD_VIDEO_HEADER_SIZE;
        BYTE saved[MD_VIDEO_HEADER_SIZE];
        // For every fragment after the first, these 6 bytes are the tail of the previous fragment,
        // so they are saved here and restored once the sink returns.
        std::memcpy(saved, packet, sizeof saved);
        BuildVideoHeader(packet, wMediaID, flags, mainNum, static_cast<BYTE>(i));
        sink(packet, MD_VIDEO_HEADER_SIZE + dataLength);
        std::memcpy(packet, saved, sizeof saved);
    }
    return fragments;
}
