#pragma once
// The frame format every video path of the engine passes around: the 40-byte Windows
// BITMAPINFOHEADER, with the compression codes and FOURCCs the capture, filter and codec
// code compare against. RGB frames with a positive height are bottom-up (the first row
// in memory is the picture's bottom row); YUV frames are top-down.

#include <cstdint>
#include <cstdlib>

#include "platform/WinTypes.h"

struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

constexpr DWORD MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD kFourCC_YUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr DWORD kFourCC_YUYV = MakeFourCC('Y', 'U', 'Y', 'V');
constexpr DWORD kFourCC_YVYU = MakeFourCC('Y', 'V', 'Y', 'U');
constexpr DWORD kFourCC_UYVY = MakeFourCC('U', 'Y', 'V', 'Y');
constexpr DWORD kFourCC_I420 = MakeFourCC('I', '4', '2', '0');
constexpr DWORD kFourCC_IYUV = MakeFourCC('I', 'Y', 'U', 'V');
constexpr DWORD kFourCC_YV12 = MakeFourCC('Y', 'V', '1', '2');
constexpr DWORD kFourCC_NV12 = MakeFourCC('N', 'V', '1', '2');
constexpr DWORD kFourCC_YVU9 = MakeFourCC('Y', 'V', 'U', '9');
constexpr DWORD kFourCC_MJPG = MakeFourCC('M', 'J', 'P', 'G');

inline bool IsRgbFormat(const BITMAPINFOHEADER& bi)
{
    return bi.biCompression == BI_RGB || bi.biCompression == BI_BITFIELDS;
}

inline int AbsHeight(const BITMAPINFOHEADER& bi)
{
    return std::abs(static_cast<int>(bi.biHeight));
}

// Bytes of one row of an RGB frame: rows are padded to whole 32-bit words.
inline std::int64_t DibStride(int width, int bitCount)
{
    return (static_cast<std::int64_t>(width) * bitCount + 31) / 32 * 4;
}

// Bytes of one whole frame of this format (RGB rows padded as above; packed and planar
// YUV by their bit count), 0 for a format without a size.
inline std::int64_t FrameBytes(const BITMAPINFOHEADER& bi)
{
    if (bi.biWidth <= 0 || bi.biHeight == 0 || bi.biBitCount == 0)
        return 0;
    const std::int64_t h = AbsHeight(bi);
    if (IsRgbFormat(bi))
        return DibStride(bi.biWidth, bi.biBitCount) * h;
    return static_cast<std::int64_t>(bi.biWidth) * h * bi.biBitCount / 8;
}

// A format of the given compression and bit count and size, its image size filled in.
inline BITMAPINFOHEADER MakeFormat(int width, int height, DWORD compression, int bitCount)
{
    BITMAPINFOHEADER bi;
    bi.biWidth = width;
    bi.biHeight = height;
    bi.biCompression = compression;
    bi.biBitCount = static_cast<WORD>(bitCount);
    bi.biSizeImage = static_cast<DWORD>(FrameBytes(bi));
    return bi;
}
