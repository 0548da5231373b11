#pragma once
// Decodes one motion-JPEG frame from a camera into I420 with libjpeg-turbo. Frames come
// from a device and are not trusted: a frame that is not a whole JPEG picture of the
// expected size is refused, never half-written past the output.

#include <cstddef>
#include <cstdint>

#include "common/AvBuffer.h"

class CMjpegDecoder {
public:
    // Decodes `length` bytes into `out` (width * height * 3 / 2 bytes, I420). False when the
    // data is not a JPEG picture of exactly width x height, or the sizes are not even.
    bool DecodeToI420(const std::uint8_t* data, std::size_t length, int width, int height, std::uint8_t* out,
                      std::size_t capacity);

private:
    CAvBuffer m_rows;  // two rows of interleaved YCbCr, as libjpeg writes them
};
