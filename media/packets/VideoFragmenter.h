#pragma once
// Cuts an encoded video frame into plain video packets of at most 1400 bytes. Each
// packet header is written into the 6 bytes in front of its fragment, so the frame is
// sent without copying; the bytes it covers are put back once the packet has gone.

#include <functional>

#include "platform/WinTypes.h"

class CVideoFragmenter {
public:
    // Called once per packet; the packet is valid only during the call.
    using PacketSink = std::function<void(const BYTE* packet, int length)>;

    // frame must have 6 writable bytes in front of it. Returns the number of packets;
    // an empty frame sends nothing.
    int SendFrame(BYTE* frame, int length, WORD wMediaID, const PacketSink& sink);

    // The frame counter; its low 6 bits are the last frame's bMainNum.
    DWORD FrameCounter() const { return m_frameCounter; }

private:
    DWORD m_frameCounter = 0;
};
