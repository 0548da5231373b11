#pragma once
// The header in front of every encoded video frame: 3 bytes, or 7 when the picture size
// is given explicitly (size code 7).

#include "platform/WinTypes.h"

struct VideoFrameHeader {
    BYTE keySequence = 0;  // key frames counted modulo 256
    BYTE frameIndex = 0;   // frames since the last key frame, 0 for the key frame
    bool keyFrame = false;
    BYTE codecType = 0;  // 1 WMV9 (H.264 here), 2 MPEG-4
    BYTE sizeCode = 0;   // 0..7
    WORD width = 0;
    WORD height = 0;

    static constexpr int kShortSize = 3;
    static constexpr int kLongSize = 7;
    static constexpr BYTE kExplicitSize = 7;
    // Heights of 600 and more are written as 592.
    static constexpr WORD kHeightCapFrom = 600;
    static constexpr WORD kHeightCap = 592;

    int Size() const { return sizeCode == kExplicitSize ? kLongSize : kShortSize; }

    // Writes the header; returns its length. width and height are written only for
    // size code 7.
    int Write(BYTE* out) const;
    // False when the frame is too short for its header or byte 2 lacks the marker bit.
    // Fills width and height from the size code or from bytes 3-6.
    bool Read(const BYTE* frame, int length);

    // The size of a size code 0..6; false for 7 and above.
    static bool SizeOfCode(BYTE code, WORD* width, WORD* height);
    // The code of a standard size, or 7.
    static BYTE CodeOfSize(WORD width, WORD height);
};
