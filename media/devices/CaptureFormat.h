#pragma once
// Frame formats of the capture path: the 40-byte bitmap header the encoder side reads
// (width, height, bit count, compression, image size), the compression codes the
// capture chain works with, and one capability of a device as the negotiation sees it.

#include <cstdint>

#include "platform/WinTypes.h"

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

constexpr DWORD MakeFourcc(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

constexpr DWORD kBiRgb = 0;  // uncompressed RGB (24 or 32 bits, bottom-up as a DIB)
constexpr DWORD kFourccYuy2 = MakeFourcc('Y', 'U', 'Y', '2');
constexpr DWORD kFourccYuyv = MakeFourcc('Y', 'U', 'Y', 'V');
constexpr DWORD kFourccUyvy = MakeFourcc('U', 'Y', 'V', 'Y');
constexpr DWORD kFourccI420 = MakeFourcc('I', '4', '2', '0');
constexpr DWORD kFourccYv12 = MakeFourcc('Y', 'V', '1', '2');
constexpr DWORD kFourccIyuv = MakeFourcc('I', 'Y', 'U', 'V');
constexpr DWORD kFourccMjpg = MakeFourcc('M', 'J', 'P', 'G');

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
