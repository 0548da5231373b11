#pragma once
// A picture of (part of) the screen: 32-bit pixels in memory order B, G, R, X, rows top
// down without padding (stride = width * 4).

#include <cstddef>
#include <cstdint>
#include <vector>

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgrx;

    bool Empty() const { return width <= 0 || height <= 0; }
    std::size_t Stride() const { return static_cast<std::size_t>(width) * 4; }
    std::uint8_t* Row(int y) { return bgrx.data() + static_cast<std::size_t>(y) * Stride(); }
    const std::uint8_t* Row(int y) const { return bgrx.data() + static_cast<std::size_t>(y) * Stride(); }
    // Resizes to width x height; the pixels are left as they were (new ones zero).
    void Resize(int w, int h)
    {
        width = w;
        height = h;
        bgrx.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    }
};
