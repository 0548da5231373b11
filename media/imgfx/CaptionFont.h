#pragma once
// The font captions are drawn with: an installed CJK font (Noto Sans CJK, found through
// fontconfig or at its Debian paths) opened once through FreeType and shared by every
// text overlay of the process under one lock, so member names in Chinese draw.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

// A rendered text: one byte per pixel, 1 where the text is lit, rows top to bottom.
struct TextMask {
    int width = 0;
    int height = 0;
    std::vector<BYTE> bits;
};

class CCaptionFont {
public:
    static constexpr int kPixelSize = 16;  // the height of the desktop's default UI font

    // The process's font; its file is looked up on first use.
    static CCaptionFont& Instance();

    bool IsOpen() const { return m_face != nullptr; }
    const std::string& FilePath() const { return m_path; }
    // Height of one text line in pixels.
    int LineHeight() const { return m_lineHeight; }
    // True when the font has a glyph for the code point.
    bool HasGlyph(char32_t cp);
    // Advance width of one line of UTF-8 text in pixels.
    int MeasureLine(std::string_view utf8);
    // Renders UTF-8 text, lines split at '\n': width = widest line rounded up to even,
    // height = lines x line height. Empty mask for an empty text or without a font.
    TextMask Render(std::string_view utf8);

    ~CCaptionFont();
    CCaptionFont(const CCaptionFont&) = delete;
    CCaptionFont& operator=(const CCaptionFont&) = delete;

private:
    CCaptionFont();
    int MeasureLocked(const std::u32string& line);

    std::mutex m_lock;          // guards the FreeType library and face
    void* m_library = nullptr;  // FT_Library
    void* m_face = nullptr;     // FT_Face
    std::string m_path;
    int m_lineHeight = 0;
    int m_ascender = 0;
};

// Asks fontconfig for a face matching the pattern that covers Simplified Chinese.
bool FindCjkFontFile(const char* fontconfigPattern, std::string* path, int* index);

// UTF-8 to code points; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
