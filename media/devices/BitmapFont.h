#pragma once
// A 5x7 bitmap font for printable ASCII, for the test-pattern camera's captions.
// Each glyph is five columns, bit 0 the top row. Anything else draws as '?'.

#include <cstdint>

namespace BitmapFont {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kCellWidth = 6;  // glyph plus one column of space
constexpr int kCellHeight = 9;

// The five columns of character c.
const std::uint8_t* Glyph(char c);

}  // namespace BitmapFont
