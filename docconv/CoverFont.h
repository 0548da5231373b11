#pragma once
// The font of the fax cover page texts: a bold CJK serif face (Noto Serif CJK SC, the
// stand-in for SimSun), found through fontconfig or at Debian's path and opened through
// FreeType, sized so that one line cell is the given height in pixels. Texts are drawn
// black (0 bits) into 1-bit strips whose white pixels are 1, rows MSB first.
//
// One object is used by one thread; each cover page makes its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CoverStrip {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes a row: width bits padded to a multiple of 32
    std::vector<std::uint8_t> bits;

    CoverStrip(int w, int h);
    bool Pixel(int x, int y) const;  // true when black
    void SetBlack(int x, int y);
};

class CCoverFont {
public:
    explicit CCoverFont(int cellHeight);
    ~CCoverFont();
    CCoverFont(const CCoverFont&) = delete;
    CCoverFont& operator=(const CCoverFont&) = delete;

    bool IsOpen() const { return m_face != nullptr; }
    // One line with its cell's top at (x, y).
    void DrawLine(CoverStrip& strip, int x, int y, std::string_view utf8, bool underline);
    // Word-wrapped lines inside the rectangle (left, top, right, bottom): breaks at spaces,
    // and anywhere in a run too wide for a line (CJK text has no spaces).
    void DrawWrapped(CoverStrip& strip, int left, int top, int right, int bottom, std::string_view utf8,
                     bool underline);

private:
    int Advance(char32_t cp);
    int DrawRun(CoverStrip& strip, int x, int y, const std::u32string& text, bool underline);

    void* m_library = nullptr;  // FT_Library
    void* m_face = nullptr;     // FT_Face
    int m_cellHeight = 0;
    int m_ascender = 0;
};
