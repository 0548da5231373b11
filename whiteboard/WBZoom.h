#pragma once
// Zoom arithmetic of the whiteboard: value * numerator / denominator in integers,
// numerator first.

#include "platform/WinTypes.h"

namespace qv::wb {

// The numerator (a percentage over the kept denominator) that fits a W x H page into a
// cw x ch window: a wide page takes the smaller ratio, a tall one the larger; 0 from the
// deciding ratio becomes 100, and nothing above 100.
int FitZoomNumerator(int cw, int ch, int pageW, int pageH);

}  // namespace qv::wb
