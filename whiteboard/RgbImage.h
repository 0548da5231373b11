#pragma once
// A plain picture in memory: width x height pixels of 3 bytes (red, green, blue), rows top
// to bottom without padding. What the core's picture code works on.

#include <vector>

#include "platform/WinTypes.h"

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<BYTE> pixels;

    RgbImage() = default;
    RgbImage(int w, int h, COLORREF fill = 0xFFFFFF) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3)
    {
        for (std::size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = GetRValue(fill);
            pixels[i + 1] = GetGValue(fill);
            pixels[i + 2] = GetBValue(fill);
        }
    }
    BYTE* At(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    const BYTE* At(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    bool Valid() const
    {
        return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height * 3;
    }
};
