#pragma once
// Reduces a picture to at most 256 colours for a GIF: an octree of 5 bits per channel whose
// least-used leaves are merged into their parents until 256 remain, then serpentine error
// diffusion onto that palette (the error per channel clamped to -20..20, half of what the
// left and upper neighbours carried added to each pixel). Only the picture's own pixels
// feed the palette.

#include <array>
#include <cstdint>
#include <vector>

#include "whiteboard/RgbImage.h"

class CGifOctree {
public:
    static constexpr int kColors = 256;
    struct Result {
        std::vector<BYTE> indices;                // width x height, rows top to bottom
        std::array<BYTE, kColors * 3> palette{};  // red, green, blue; unused entries black
        int colorsUsed = 0;
    };
    static bool Reduce(const RgbImage& image, Result* out);
};
