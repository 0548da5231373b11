/*
 * Renders UTF-8 text black into 1-bit strips with a FreeType face. The constructor first tries the
 * file FindCjkFontFile reports, else the first fallback collection that opens, and sizes the face
 * so its ascent plus descent fill the cell height. Without a face, every drawing call does
 * nothing. DrawLine and DrawWrapped decode the text to code points and hand runs to DrawRun, which
 * copies each monochrome glyph in through CoverStrip::SetBlack and moves the pen; DrawWrapped
 * measures with Advance to choose its line breaks.
 */
#include "docconv/CoverFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "media/imgfx/CaptionFont.h"

namespace {

// Debian's fonts-noto-cjk: index 2 of the collections is Simplified Chinese.
const std::pair<const char*, int> kFallbackFonts[] = {
    {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 2},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2},
    {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
};

}  // namespace

// Rows are padded to whole 32-bit words: width 100 gives (100+31)/32*4 = 16 bytes. Every byte
// starts at 0xFF, all white, since a set bit is white.
CoverStrip::CoverStrip(int w, int h)
    : width(w),
      height(h),
      stride((w + 31) / 32 * 4),
      bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0xFF)
{}

bool CoverStrip::Pixel(int x, int y) const
{
    // Bit x%8 of byte x/8, most significant first; a 0 bit is black. The caller keeps x and y
    // inside the strip.
    return (bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x / 8)] &
            (0x80 >> (x % 8))) == 0;
}

void CoverStrip::SetBlack(int x, int y)
{
    // Points outside the strip are dropped, so glyphs and underlines may sit partly past an edge.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x / 8)] &=
        static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
}

CCoverFont::CCoverFont(int cellHeight) : m_cellHeight(cellHeight)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    m_library = library;
    std::string path;
    int index = 0;
    FT_Face face = nullptr;
    if (FindCjkFontFile("serif:lang=zh-cn:weight=bold", &path, &index))
        FT_New_Face(library, path.c_str(), index, &face);
    for (const auto& [file, i] : kFallbackFonts) {
        if (face)
            break;
        if (FT_New_Face(library, file, i, &face) != 0)
            face = nullptr;
    }
    if (!face)
        return;
    // GDI's positive font height is the cell: ascent and descent together.
    const int units = face->ascender - face->descender;
    // The pixel size is scaled so the ascender-to-descender span equals the cell. With 1000 units
    // per EM and a span of 1160 units, a 24 px cell asks for 24*1000/1160 = 20 px. A zero span
    // falls back to the cell height, and at least 1 px is set.
    const int pixels = units > 0 ? cellHeight * face->units_per_EM / units : cellHeight;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, pixels)));
    // FreeType metrics are 26.6 fixed point, so shifting by 6 gives whole pixels; the ascender
    // puts the baseline below each cell's top.
    m_ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    m_face = face;
}

CCoverFont::~CCoverFont()
{
    // The face is released before the library it was created from.
    if (m_face)
        FT_Done_Face(static_cast<FT_Face>(m_face));
    if (m_library)
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

int CCoverFont::Advance(char32_t cp)
{
    auto face = static_cast<FT_Face>(m_face);
    // A glyph that fails to load counts as zero width.
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) != 0)
        return 0;
    return static_cast<int>(face->glyph->advance.x >> 6);
}

int CCoverFont::DrawRun(CoverStrip& strip, int x, int y, const std::u32string& text, bool underline)
{
    auto face = static_cast<FT_Face>(m_face);
    const int start = x;
    const int baseline = y + m_ascender;
    for (char32_t cp : text) {
        // Glyphs that fail to load are skipped without moving the pen.
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        const int left = x + face->glyph->bitmap_left;
        const int top = baseline - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            // pitch is the byte length of one bitmap row, with 8 pixels per byte, most significant
            // first, the same order the strip uses.
            const unsigned char* line = bm.buffer + static_cast<long>(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; ++col) {
                if (line[col / 8] & (0x80 >> (col % 8)))
                    strip.SetBlack(left + static_cast<int>(col), top + static_cast<int>(row));
            }
        }
        x += static_cast<int>(face->glyph->advance.x >> 6);
    }
    if (underline) {
        // The underline is two pixels thick, two rows below the baseline but not lower than the
        // cell's last row. With y 0, ascender 20 and cell 22, it is min(22, 21) = 21, so rows 21
        // and 22 are blackened.
        const int line = std::min(baseline + 2, y + m_cellHeight - 1);
        for (int i = start; i < x; ++i) {
            strip.SetBlack(i, line);
            strip.SetBlack(i, line + 1);
        }
    }
    // Returns the pen position after the run, which is also where the underline ended.
    return x;
}

void CCoverFont::DrawLine(CoverStrip& strip, int x, int y, std::string_view utf8, bool underline)
{
    if (!m_face)
        return;
    DrawRun(strip, x, y, DecodeUtf8(utf8), underline);
}

void CCoverFont::DrawWrapped(CoverStrip& strip, int left, int top, int right, int bottom, std::string_view utf8,
                             bool underline)
{
    if (!m_face)
        return;
    const std::u32string text = DecodeUtf8(utf8);
    const int room = right - left;
    int y = top;
    std::size_t at = 0;
    // Lines are drawn only while a whole cell still fits above bottom; any remaining text is
    // dropped.
    while (at < text.size() && y + m_cellHeight <= bottom) {
        // Take characters while they fit; then go back to the last space when there is one.
        std::size_t end = at;
        int width = 0;
        std::size_t lastSpace = std::u32string::npos;
        while (end < text.size() && text[end] != U'\n') {
            const int w = Advance(text[end]);
            // An overflowing character ends the line unless it is the line's first, so every line
            // takes at least one character and a too-wide glyph cannot stall the loop.
            if (width + w > room && end > at)
                break;
            if (text[end] == U' ')
                lastSpace = end;
            width += w;
            ++end;
        }
        std::size_t next = end;
        // Back up to the last space only when width stopped the line and that space is not the
        // line's first character. The space itself is skipped: with room for four one-pixel
        // characters, "ab cd" stops at d, backs up to the space, and draws "ab".
        if (end < text.size() && text[end] != U'\n' && lastSpace != std::u32string::npos && lastSpace > at) {
            end = lastSpace;
            next = lastSpace + 1;
        } else if (end < text.size() && text[end] == U'\n') {
            // A newline ends the line and is consumed.
            next = end + 1;
        }
        DrawRun(strip, left, y, text.substr(at, end - at), underline);
        at = next;
        // Spaces at the start of the next line are skipped.
        while (at < text.size() && text[at] == U' ')
            ++at;
        y += m_cellHeight;
    }
}
