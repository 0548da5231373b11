#pragma once
// Frame formats of the capture path: the 40-byte bitmap header the encoder side reads
// (width, height, bit count, compression, image size), the compression codes the
// capture chain works with, and one capability of a device as the negotiation sees it.

#include <cstdint>

#include "media/imgfx/BitmapInfo.h"
#include "platform/WinTypes.h"

// Frame time in 100-ns units for a frame rate; a rate below 1 counts as 15.
std::int64_t FrameTimeFromRate(int frameRate);

// A format a device is asked for or delivers.
struct VideoFormat {
    DWORD compression = 0;
    WORD bitCount = 0;
    int width = 0;
    int height = 0;
    DWORD imageSize = 0;
    std::int64_t frameTime = 0;  // AvgTimePerFrame, 100 ns

    bool operator==(const VideoFormat&) const = default;
};

// The bitmap header that describes a delivered format.
BITMAPINFOHEADER ToBitmapInfo(const VideoFormat& format);

// One capability: a compression and the sizes it comes in. A fixed size has
// min = max = its size and no granularity; a range has granularities (0: only its
// smallest and largest size).
struct CaptureCap {
    DWORD compression = 0;
    WORD bitCount = 0;
    int width = 0;  // the size the capability lists itself with (its largest)
    int height = 0;
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    int granularityX = 0;
    int granularityY = 0;

    static CaptureCap Fixed(DWORD compression, WORD bitCount, int width, int height);
    static CaptureCap Range(DWORD compression, WORD bitCount, int minW, int minH, int maxW, int maxH, int stepX,
                            int stepY);
    // Whether w x h lies on this capability's grid.
    bool Supports(int w, int h) const;
};

// Size rule shared by the capability test and the standard-size marking.
bool SizeOnGrid(int w, int h, int minW, int minH, int maxW, int maxH, int stepX, int stepY);
