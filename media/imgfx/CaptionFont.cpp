/*
 * Opens one caption font for the process and turns UTF-8 text into a mask of lit pixels. The
 * constructor, reached once through Instance, tries fontconfig's Simplified Chinese sans face and
 * then fixed paths, keeping the first face FreeType opens at kPixelSize. HasGlyph, MeasureLine and
 * Render each take m_lock before using the face. MeasureLine and Render decode with DecodeUtf8 and
 * measure through MeasureLocked, which expects the lock to be held already.
 */
#include "media/imgfx/CaptionFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Where Debian's fonts-noto-cjk puts its faces; index 2 of the collections is Simplified
// Chinese. Used when fontconfig has no answer.
const std::pair<const char*, int> kFallbackFonts[] = {
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc", 2},
    {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2},
    {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
};

}  // namespace

bool FindCjkFontFile(const char* fontconfigPattern, std::string* path, int* index)
{
    if (!FcInit())
        return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(fontconfigPattern));
    if (!pattern)
        return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    bool found = false;
    FcChar8* file = nullptr;
    FcLangSet* langs = nullptr;
    // A match counts only if it names a file and its language set covers zh-cn exactly, since
    // fontconfig returns its closest font even when none covers the language.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) == FcLangEqual) {
        *path = reinterpret_cast<const char*>(file);
        // file points into match; it was copied into the string above, so destroying match below
        // leaves *path intact. A face with no index entry is taken as the collection's first.
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch)
            *index = 0;
        found = true;
    }
    FcPatternDestroy(match);
    return found;
}

std::u32string DecodeUtf8(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // extra is the number of continuation bytes the lead byte announces, 0 to 3; a stray
        // continuation byte or a byte from 0xF8 up gives -1.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // A sequence that would run past the end turns its lead byte into U+FFFD, and each
        // continuation byte after it becomes U+FFFD too.
        if (extra < 0 || i + extra >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The lead byte keeps its payload bits, e.g. E4 B8 AD: 0x4, then 0x4 << 6 | 0x38 = 0x138,
        // then 0x138 << 6 | 0x2D = 0x4E2D.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = cp << 6 | (cc & 0x3F);
        }
        // Only the lead byte is consumed, so the byte that broke the sequence is read again as a
        // possible new lead.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

CCaptionFont& CCaptionFont::Instance()
{
    static CCaptionFont font;
    return font;
}

CCaptionFont::CCaptionFont()
{
    FT_Library library = nullptr;
    // Without a library, m_face stays null: IsOpen is false and every drawing call returns empty.
    if (FT_Init_FreeType(&library) != 0)
        return;
    m_library = library;
    std::vector<std::pair<std::string, int>> candidates;
    std::string path;
    int index = 0;
    if (FindCjkFontFile("sans-serif:lang=zh-cn:style=Regular", &path, &index))
        candidates.emplace_back(path, index);
    for (const auto& [file, faceIndex] : kFallbackFonts)
        candidates.emplace_back(file, faceIndex);
    for (const auto& [file, faceIndex] : candidates) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.c_str(), faceIndex, &face) != 0)
            continue;
        // A face that cannot take kPixelSize is closed and the next candidate tried, so a kept
        // face always has its size set.
        if (FT_Set_Pixel_Sizes(face, 0, kPixelSize) != 0) {
            FT_Done_Face(face);
            continue;
        }
        m_face = face;
        m_path = file;
        // Metrics are 26.6 fixed point and adding 63 rounds up, e.g. an ascender of 950 gives 15
        // pixels; the descender is negative and is negated first.
        m_ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        const int descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
        m_lineHeight = m_ascender + descender;
        break;
    }
}

CCaptionFont::~CCaptionFont()
{
    if (m_face)
        FT_Done_Face(static_cast<FT_Face>(m_face));
    if (m_library)
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

// Caller holds m_lock. Sums the advance of each glyph that loads, skipping the rest, and rounds
// the 26.6 sum up, e.g. 1000 gives 16 pixels.
int CCaptionFont::MeasureLocked(const std::u32string& line)
{
    FT_Face face = static_cast<FT_Face>(m_face);
    FT_Pos advance = 0;
    for (char32_t cp : line) {
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0)
            advance += face->glyph->advance.x;
    }
    return static_cast<int>((advance + 63) >> 6);
}

bool CCaptionFont::HasGlyph(char32_t cp)
{
    std::lock_guard lock(m_lock);
    // Glyph index 0 is the missing-glyph slot, so a nonzero index means the code point is covered.
    return m_face && FT_Get_Char_Index(static_cast<FT_Face>(m_face), cp) != 0;
}

int CCaptionFont::MeasureLine(std::string_view utf8)
{
    std::lock_guard lock(m_lock);
    if (!m_face)
        return 0;
    return MeasureLocked(DecodeUtf8(utf8));
}

TextMask CCaptionFont::Render(std::string_view utf8)
{
    TextMask mask;
    std::lock_guard lock(m_lock);
    if (!m_face || utf8.empty())
        return mask;
    // A trailing '\n' adds an empty last line that still takes a line's height.
    std::vector<std::u32string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = utf8.find('\n', start);
        lines.push_back(DecodeUtf8(utf8.substr(start, nl == std::string_view::npos ? nl : nl - start)));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    int widest = 0;
    for (const auto& line : lines)
        widest = std::max(widest, MeasureLocked(line));
    // e.g. 37 becomes 38. If every line measures zero, the width is 0 and the mask comes back
    // empty.
    mask.width = (widest + 1) & ~1;
    mask.height = static_cast<int>(lines.size()) * m_lineHeight;
    if (mask.width == 0 || mask.height == 0)
        return TextMask{};
    mask.bits.assign(static_cast<size_t>(mask.width) * mask.height, 0);

    FT_Face face = static_cast<FT_Face>(m_face);
    for (size_t n = 0; n < lines.size(); ++n) {
        const int baseline = static_cast<int>(n) * m_lineHeight + m_ascender;
        FT_Pos penX = 0;  // 26.6
        for (char32_t cp : lines[n]) {
            if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            const int left = static_cast<int>(penX >> 6) + g->bitmap_left;
            const int top = baseline - g->bitmap_top;
            for (unsigned r = 0; r < bm.rows; ++r) {
                const int y = top + static_cast<int>(r);
                // Rows outside line n's own band are dropped, so a tall glyph never spills into a
                // neighbouring line or past the mask.
                if (y < static_cast<int>(n) * m_lineHeight || y >= static_cast<int>(n + 1) * m_lineHeight)
                    continue;
                for (unsigned c = 0; c < bm.width; ++c) {
                    const int x = left + static_cast<int>(c);
                    if (x < 0 || x >= mask.width)
                        continue;
                    // Lit where the glyph covers most of the pixel: the stamp is one colour.
                    if (bm.buffer[static_cast<size_t>(r) * std::abs(bm.pitch) + c] >= 112)
                        mask.bits[static_cast<size_t>(y) * mask.width + x] = 1;
                }
            }
            penX += g->advance.x;
        }
    }
    return mask;
}
