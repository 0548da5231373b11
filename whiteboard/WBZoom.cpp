/*
 * Computes the fit-to-window zoom percentage: the page ratios are truncated to an integer and
 * capped at 100.
 */
#include "whiteboard/WBZoom.h"

#include <algorithm>

namespace qv::wb {

int FitZoomNumerator(int cw, int ch, int pageW, int pageH)
{
    if (pageW <= 0 || pageH <= 0)
        return 100;
    const double rx = static_cast<double>(cw) / pageW;
    const double ry = static_cast<double>(ch) / pageH;
    int n;
    bool fromDeciding;
    if (pageW > pageH) {
        n = static_cast<int>(100 * std::min(rx, ry));
        fromDeciding = rx <= ry;
    } else {
        n = static_cast<int>(100 * std::max(rx, ry));
        fromDeciding = ry >= rx;
    }
    // For example, a 1050 x 800 page in a 10 x 10 window gives n = 0 from the width ratio, so 100.
    if (n == 0 && fromDeciding)
        n = 100;
    return std::min(n, 100);
}

}  // namespace qv::wb
