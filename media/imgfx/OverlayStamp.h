#pragma once
// What text and logo overlays share: the frame layouts they can stamp into, the position
// rule that keeps an overlay's relative place across frame sizes, and the clamping of the
// stamped rectangle to the frame.

#include <cstdint>

#include "media/imgfx/BitmapInfo.h"

// A frame format overlays can be stamped into.
struct StampLayout {
    int width = 0;
    int height = 0;
    std::int64_t stride = 0;  // bytes per memory row
    int pixelBytes = 0;       // 2 (RGB 16 and packed YUV), 3 or 4
    bool bottomUp = false;    // RGB with a positive height
    bool packedYuv = false;   // YUY2 or UYVY: a pixel is one 16-bit word of its pair
    bool uyvy = false;
    std::int64_t frameBytes = 0;

    // Byte offset of picture row y (0 = top), column x.
    std::int64_t Offset(int x, int y) const
    {
        const int row = bottomUp ? height - 1 - y : y;
        return row * stride + static_cast<std::int64_t>(x) * pixelBytes;
    }
};

// The layout of a stampable format: RGB 16, 24 or 32, 16-bit bit fields, YUY2 or UYVY.
bool StampLayoutOf(const BITMAPINFOHEADER& format, StampLayout* layout);

// The position rule along one axis: a first call with a known frame size remembers the
// position relative to the size; later ones put the overlay back at that relative place,
// kept inside the frame.
void ApplyRelativePosition(int frameSize, int overlaySize, int* position, float* relative);

// The rectangle an overlay of w x h at (x, y) occupies in a W x H frame: the drawn size
// is the overlay's, cut to the frame; the position is pulled in so that the drawn part
// ends one pixel short of the right and bottom edges, and never left of or above 0.
struct StampRect {
    int x = 0, y = 0, width = 0, height = 0;
};
StampRect ClampStamp(int frameW, int frameH, int w, int h, int x, int y);
