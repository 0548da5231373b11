#pragma once
// Writes one picture as a 24-bit uncompressed BMP file: the 14-byte file header, the
// 40-byte BITMAPINFOHEADER, then the rows bottom-up, each padded to a whole 32-bit word.
// Used by the renderers on the thread that draws.

#include "media/imgfx/BitmapInfo.h"

namespace SnapshotBmp {

constexpr int kHeaderBytes = 54;

// The picture (length bytes of `format`) converted and written to the file; false when
// nothing was written (no picture, no conversion, the file cannot be written).
bool Write(const char* fileName, const BITMAPINFOHEADER& format, const BYTE* picture, int length);

}  // namespace SnapshotBmp
