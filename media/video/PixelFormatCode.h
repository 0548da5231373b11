#pragma once
// The type-1 codec's pixel format codes: the index the settings blocks carry for an input
// or output frame format, and the format an index stands for.

#include "media/imgfx/BitmapInfo.h"

enum WMV9_PIXEL_FORMAT {
    WMV9_FMT_NONE = 0,
    WMV9_FMT_IYUV = 1,
    WMV9_FMT_I420 = 2,
    WMV9_FMT_YV12 = 3,
    WMV9_FMT_YUY2 = 4,
    WMV9_FMT_YUYV = 5,
    WMV9_FMT_UYVY = 6,
    WMV9_FMT_YVYU = 7,  // has a code, but the codec takes no YVYU
    WMV9_FMT_YVU9 = 8,
    WMV9_FMT_RGB8 = 9,
    WMV9_FMT_RGB555 = 10,
    WMV9_FMT_RGB565 = 11,
    WMV9_FMT_RGB24 = 12,
    WMV9_FMT_RGB32 = 13,
};

// The code of a frame format; bitFields: whether a 16-bit bit-field format may be named
// (decoders only). WMV9_FMT_NONE when there is none.
int Wmv9FormatCode(const BITMAPINFOHEADER& format, bool bitFields);

// The compression and bit count a code stands for; false for 7 and unknown codes.
bool Wmv9FormatOfCode(int code, DWORD* compression, int* bitCount);
