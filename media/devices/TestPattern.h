#pragma once
// The test-pattern camera's picture: scrolling colour bars, a moving box, the member's
// name, the time and the frame number as text in the top-right corner, a light patch in
// the top-left corner for a viewer's caption, and the frame number once more as a row
// of sixteen black and white blocks across the bottom band, big enough to survive lossy
// coding so that a test can read it back from a decoded picture.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "media/devices/CaptureFormat.h"

struct TestPatternInfo {
    std::uint32_t frameNumber = 0;
    std::string name;  // UTF-8; characters outside ASCII draw as '?'
    std::time_t wallTime = 0;
};

namespace TestPattern {

constexpr int kBits = 16;  // the frame number is read back modulo 65536
// The light patch in the top-left corner under a viewer's stamped caption (clipped to
// half the width and a quarter of the height above the band).
constexpr int kCaptionPatchWidth = 84, kCaptionPatchHeight = 28;

// Whether the pattern can be drawn in this compression (I420, IYUV, YV12, YUY2, YUYV, UYVY).
bool Supports(DWORD compression);
// Bytes of one frame of the format, 0 when unsupported or the size is odd or too small.
std::size_t FrameBytes(DWORD compression, int width, int height);
// Draws one frame; returns its bytes, 0 when it cannot (format, size, capacity).
std::size_t Draw(DWORD compression, int width, int height, const TestPatternInfo& info, std::uint8_t* out,
                 std::size_t capacity);
// The height of the bottom band that carries the blocks.
int BandHeight(int height);
// Reads the frame number from a picture's luma plane; -1 when the blocks cannot be read
// with confidence.
int ReadFrameNumber(const std::uint8_t* luma, int width, int height, int stride);
// The same from an RGB32 picture (B, G, R, unused) whose top row is at rgb32 and whose
// rows are stride bytes apart (negative for a bottom-up picture).
int ReadFrameNumberRgb32(const std::uint8_t* rgb32, int width, int height, int stride);

}  // namespace TestPattern
