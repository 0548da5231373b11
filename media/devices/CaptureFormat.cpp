/*
 * Converts frame rates to frame times in 100-ns units and builds the bitmap header for a delivered
 * format. It also decides whether a width and height lie on a capability's size grid, the rule
 * that CaptureCap::Supports and the size table both use.
 */
#include "media/devices/CaptureFormat.h"

std::int64_t FrameTimeFromRate(int frameRate)
{
    if (frameRate < 1)
        frameRate = 15;
    // 15 fps gives 10000000 / 15 = 666666; a rate of 0 or below gives the same.
    return static_cast<std::int64_t>(10000000 / frameRate);
}

BITMAPINFOHEADER ToBitmapInfo(const VideoFormat& format)
{
    BITMAPINFOHEADER h;  // size and planes come with the type
    h.biWidth = format.width;
    h.biHeight = format.height;
    h.biBitCount = format.bitCount;
    h.biCompression = format.compression;
    h.biSizeImage = format.imageSize;
    return h;
}

CaptureCap CaptureCap::Fixed(DWORD compression, WORD bitCount, int width, int height)
{
    return CaptureCap{compression, bitCount, width, height, width, height, width, height, 0, 0};
}

CaptureCap CaptureCap::Range(DWORD compression, WORD bitCount, int minW, int minH, int maxW, int maxH, int stepX,
                             int stepY)
{
    return CaptureCap{compression, bitCount, maxW, maxH, minW, minH, maxW, maxH, stepX, stepY};
}

bool CaptureCap::Supports(int w, int h) const
{
    return SizeOnGrid(w, h, minWidth, minHeight, maxWidth, maxHeight, granularityX, granularityY);
}

bool SizeOnGrid(int w, int h, int minW, int minH, int maxW, int maxH, int stepX, int stepY)
{
    if (w < minW || w > maxW || h < minH || h > maxH)
        return false;
    if (stepX != 0 && stepY != 0)
        return (w - minW) % stepX == 0 && (h - minH) % stepY == 0;
    // When either step is 0, only the smallest and largest size pass. For a Fixed capability,
    // where min equals max, only its exact size passes.
    return (w == minW && h == minH) || (w == maxW && h == maxH);
}
