#pragma once
// Puts plain video packets back together into frames. A lost or reordered fragment
// costs the whole frame: assembly waits for the next start packet.

#include <vector>

#include "platform/WinTypes.h"

class CVideoReassembler {
public:
    static constexpr int kFrameBufferSize = 128000;

    CVideoReassembler();

    // Takes one plain video packet. When it completes a frame, returns true and points
    // frame/frameLength at it; the frame stays valid until the next call.
    bool AddPacket(const BYTE* packet, int length, const BYTE** frame, int* frameLength);

private:
    void Reset();

    std::vector<BYTE> m_frame;
    BYTE m_mainNum = 0;
    int m_subNum = 0;
    int m_length = 0;
};
