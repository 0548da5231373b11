/*
 * Derives the byte layout of frames that overlays can be stamped into, the rule that keeps an
 * overlay's relative position, and the clamping of the stamped rectangle to the frame.
 */
#include "media/imgfx/OverlayStamp.h"

#include <algorithm>
#include <cmath>

bool StampLayoutOf(const BITMAPINFOHEADER& f, StampLayout* layout)
{
    StampLayout l;
    l.width = f.biWidth;
    l.height = AbsHeight(f);
    if (l.width <= 0 || l.height <= 0 || l.width > 16384 || l.height > 16384)
        return false;
    if ((f.biCompression == BI_RGB && (f.biBitCount == 16 || f.biBitCount == 24 || f.biBitCount == 32)) ||
        (f.biCompression == BI_BITFIELDS && f.biBitCount == 16)) {
        l.pixelBytes = f.biBitCount / 8;
        l.stride = DibStride(l.width, f.biBitCount);
        l.bottomUp = f.biHeight > 0;
    } else if (f.biCompression == kFourCC_YUY2 || f.biCompression == kFourCC_UYVY) {
        // Packed YUV is taken as top-down, with unpadded rows of two bytes per pixel.
        l.pixelBytes = 2;
        l.stride = static_cast<std::int64_t>(l.width) * 2;
        l.packedYuv = true;
        l.uyvy = f.biCompression == kFourCC_UYVY;
    } else {
        return false;
    }
    // For a 640 x 480 YUY2 frame: 1280 x 480 = 614400 bytes.
    l.frameBytes = l.stride * l.height;
    *layout = l;
    return true;
}

void ApplyRelativePosition(int frameSize, int overlaySize, int* position, float* relative)
{
    if (frameSize <= 0)
        return;
    // A relative value near zero means none has been recorded yet. For example, x = 320 in a
    // 640-wide frame records 0.5; a later 1280-wide frame with a 100-wide overlay then gets x =
    // min(1180, 640) = 640.
    if (std::fabs(*relative) <= 0.00001f) {
        *relative = static_cast<float>(*position) / static_cast<float>(frameSize);
    } else {
        *position = std::min(frameSize - overlaySize, static_cast<int>(*relative * static_cast<float>(frameSize)));
    }
}

StampRect ClampStamp(int frameW, int frameH, int w, int h, int x, int y)
{
    StampRect r;
    r.width = std::min(frameW, w);
    r.height = std::min(frameH, h);
    // An overlay as large as the frame would land at -1: it starts at the edge instead,
    // and whatever still sticks out is cut off.
    r.x = std::max(0, std::min(frameW - r.width - 1, x));
    r.y = std::max(0, std::min(frameH - r.height - 1, y));
    r.width = std::max(0, std::min(r.width, frameW - r.x));
    r.height = std::max(0, std::min(r.height, frameH - r.y));
    return r;
}
