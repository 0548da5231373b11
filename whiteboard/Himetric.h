#pragma once
// Picture sizes in 0.01 mm units (how pictures and metafiles give their size) to pixels.

#include "platform/WinTypes.h"

namespace qv::wb {

// value x dpi / 2540, rounded to nearest, halves away from zero.
inline LONG HimetricToPixels(LONG value, int dpi)
{
    const long long product = static_cast<long long>(value) * dpi;
    return static_cast<LONG>((product >= 0 ? product + 1270 : product - 1270) / 2540);
}

// The other way: pixels at dpi to 0.01 mm, rounded to nearest.
inline LONG PixelsToHimetric(LONG pixels, int dpi)
{
    const long long product = static_cast<long long>(pixels) * 2540;
    return static_cast<LONG>((product >= 0 ? product + dpi / 2 : product - dpi / 2) / dpi);
}

}  // namespace qv::wb
