#pragma once
// For tests: every frame layout the converters take (PixelFormatOf), by its name.

#include "media/imgfx/BitmapInfo.h"

namespace qv::test {

struct FrameLayout {
    const char* name;
    DWORD compression;
    WORD bits;
};

inline constexpr FrameLayout kFrameLayouts[] = {
    {"RGB555", BI_RGB, 16},     {"RGB565", BI_BITFIELDS, 16}, {"RGB24", BI_RGB, 24},      {"RGB32", BI_RGB, 32},
    {"YUY2", kFourCC_YUY2, 16}, {"YVYU", kFourCC_YVYU, 16},   {"UYVY", kFourCC_UYVY, 16}, {"I420", kFourCC_I420, 12},
    {"YV12", kFourCC_YV12, 12}, {"NV12", kFourCC_NV12, 12},   {"YVU9", kFourCC_YVU9, 9},
};

}  // namespace qv::test
