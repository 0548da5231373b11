/*
 * Maps a frame format to the type-1 codec's pixel format code and back. Wmv9FormatCode decides by
 * the compression and, for plain RGB, by the bit count. Wmv9FormatOfCode looks the code up in a
 * table whose row index is the code itself.
 */
#include "media/video/PixelFormatCode.h"

#include <iterator>

int Wmv9FormatCode(const BITMAPINFOHEADER& f, bool bitFields)
{
    switch (f.biCompression) {
    case BI_RGB:
        switch (f.biBitCount) {
        case 16: return WMV9_FMT_RGB555;
        case 24: return WMV9_FMT_RGB24;
        case 32: return WMV9_FMT_RGB32;
        default: return WMV9_FMT_NONE;
        }
    // A 16-bit bit-field frame gets the 5-6-5 code only when the caller allows bit fields;
    // otherwise it gets no code at all.
    case BI_BITFIELDS: return bitFields && f.biBitCount == 16 ? WMV9_FMT_RGB565 : WMV9_FMT_NONE;
    case kFourCC_IYUV: return WMV9_FMT_IYUV;
    case kFourCC_I420: return WMV9_FMT_I420;
    case kFourCC_YV12: return WMV9_FMT_YV12;
    case kFourCC_YUY2: return WMV9_FMT_YUY2;
    case kFourCC_YUYV: return WMV9_FMT_YUYV;
    case kFourCC_UYVY: return WMV9_FMT_UYVY;
    case kFourCC_YVYU: return WMV9_FMT_YVYU;
    default: return WMV9_FMT_NONE;
    }
}

bool Wmv9FormatOfCode(int code, DWORD* compression, int* bitCount)
{
    struct Row {
        DWORD compression;
        int bits;
    };
    // The row index equals the code, so code 11 gives BI_BITFIELDS with 16 bits. Rows with zero
    // bits (0 and 7) mark codes that map to no format.
    static const Row rows[] = {
        {0, 0},
        {kFourCC_IYUV, 12},
        {kFourCC_I420, 12},
        {kFourCC_YV12, 12},
        {kFourCC_YUY2, 16},
        {kFourCC_YUYV, 16},
        {kFourCC_UYVY, 16},
        {0, 0},  // 7: refused
        {kFourCC_YVU9, 9},
        {BI_RGB, 8},
        {BI_RGB, 16},
        {BI_BITFIELDS, 16},
        {BI_RGB, 24},
        {BI_RGB, 32},
    };
    if (code <= 0 || code >= static_cast<int>(std::size(rows)) || rows[code].bits == 0)
        return false;
    *compression = rows[code].compression;
    *bitCount = rows[code].bits;
    return true;
}
