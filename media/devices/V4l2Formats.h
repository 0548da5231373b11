#pragma once
// Between V4L2 pixel formats and the capture chain's compression codes, and reading a
// device's capability list.

#include <cstdint>
#include <vector>

#include "media/devices/CaptureFormat.h"
#include "media/devices/IV4l2Io.h"

// Compression and bit count of a V4L2 pixel format; false for one the chain does not know.
bool FromV4l2PixelFormat(std::uint32_t pixelFormat, DWORD* compression, WORD* bitCount);
// The V4L2 pixel format for a compression and bit count; 0 when there is none.
std::uint32_t ToV4l2PixelFormat(DWORD compression, WORD bitCount);

// The capabilities a device lists (formats in its order, each with its sizes). Empty when it
// lists none.
std::vector<CaptureCap> ReadDeviceCaps(IV4l2Io& io, int fd);
