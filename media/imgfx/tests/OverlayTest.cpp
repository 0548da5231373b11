// Captions and logos as the frame's pixels show them: the mask of a rendered text, the
// stamped bytes in every supported layout, positions kept relative across sizes, the
// clamping and clipping at the frame's edges, logo placements, transparency, and BMP
// files that are refused. A Chinese caption is stamped and written out as a PNG.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/imgfx/tests/BmpFile.h"
#include "media/imgfx/CaptionFont.h"
#include "media/imgfx/ImgFx.h"
#include "media/imgfx/LogoOverlay.h"
#include "media/imgfx/OverlayStamp.h"
#include "media/imgfx/tests/PngFile.h"
#include "media/imgfx/TextOverlay.h"

namespace {

namespace fs = std::filesystem;

// Describes one frame layout and the exact bytes a lit caption pixel is expected to become in it.
struct Layout {
    const char* name;
    DWORD compression;
    int bits;
    std::vector<BYTE> even;  // bytes of a lit pixel at an even column (its 16-bit word for YUV)
    std::vector<BYTE> odd;
};

// In RGB 24 and 32 the lit pixel starts with 255 in the first, blue, byte. In YUY2 the word is
// luma then U at even columns and luma then V at odd ones; UYVY puts the chroma byte first.
const Layout kLayouts[] = {
    {"RGB 16", BI_RGB, 16, {0xFF, 0x00}, {0xFF, 0x00}}, {"bit fields 16", BI_BITFIELDS, 16, {0xFF, 0x00}, {0xFF, 0x00}},
    {"RGB 24", BI_RGB, 24, {255, 0, 0}, {255, 0, 0}},   {"RGB 32", BI_RGB, 32, {255, 0, 0, 0}, {255, 0, 0, 0}},
    {"YUY2", kFourCC_YUY2, 16, {35, 237}, {35, 110}},   {"UYVY", kFourCC_UYVY, 16, {237, 35}, {110, 35}},
};

// Offset of picture pixel (x, y) in a frame of the layout, written out from the format.
size_t PixelOffset(const BITMAPINFOHEADER& f, int x, int y)
{
    // RGB rows are padded to 4 bytes and stored bottom-up; packed YUV rows are width * 2 bytes,
    // unpadded and top-down.
    const bool rgb = f.biCompression == BI_RGB || f.biCompression == BI_BITFIELDS;
    // For RGB 24 at width 64 this gives ((64 * 24 + 31) / 32) * 4 = 192 bytes a row.
    const size_t stride = rgb ? ((f.biWidth * f.biBitCount + 31) / 32) * 4 : f.biWidth * 2;
    // Pixel (9, 5) in a 40-row RGB 24 frame sits in memory row 34, at byte 34 * 192 + 27 = 6555.
    const int row = rgb ? f.biHeight - 1 - y : y;
    return row * stride + x * (f.biBitCount / 8);
}

TEST(ImgFxText, TwoLinesAreTwoLineHeightsHighAndAsWideAsTheWiderLine)
{
    CCaptionFont& font = CCaptionFont::Instance();
    ASSERT_TRUE(font.IsOpen()) << "no caption font installed";
    CTextOverlay text;
    ASSERT_EQ(text.SetText("A\nBC", 0, 0), 1);
    const TextMask& m = text.Mask();
    EXPECT_EQ(m.height, 2 * font.LineHeight());
    const int bc = font.MeasureLine("BC");
    EXPECT_GT(bc, font.MeasureLine("A"));
    // The mask is as wide as the wider line rounded up to even: a line measuring 13 gives a mask
    // 14 wide.
    EXPECT_EQ(m.width, (bc + 1) & ~1);
    EXPECT_EQ(m.width % 2, 0);
    // Something is lit in each line.
    auto lit = [&](int from, int to) {
        int n = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < m.width; ++x)
                n += m.bits[y * m.width + x];
        return n;
    };
    EXPECT_GT(lit(0, font.LineHeight()), 10);
    EXPECT_GT(lit(font.LineHeight(), m.height), 10);
}

TEST(ImgFxText, KeepsItsRelativePlaceWhenTheFrameSizeChanges)
{
    CTextOverlay* text = ImgFx_CreateTextOverlay();
    const BITMAPINFOHEADER cif = MakeFormat(352, 288, kFourCC_YUY2, 16);
    const BITMAPINFOHEADER d1 = MakeFormat(704, 576, kFourCC_YUY2, 16);
    ImgFx_SetTextFormat(text, &cif);
    // Sets the position in pixels of the 352 x 288 format.
    ImgFx_SetText(text, "Alice", 100, 72);
    EXPECT_EQ(text->X(), 100);
    EXPECT_EQ(text->Y(), 72);
    ImgFx_SetTextFormat(text, &d1);
    // Doubling the frame to 704 x 576 doubles the position, from (100, 72) to (200, 144).
    EXPECT_EQ(text->X(), 200);
    EXPECT_EQ(text->Y(), 144);
    ImgFx_Free(&text);
}

TEST(ImgFxText, StampsTheFixedBlueInEveryLayout)
{
    const int w = 64, h = 40, x0 = 9, y0 = 5;
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const BITMAPINFOHEADER f = MakeFormat(w, h, layout.compression, layout.bits);
        CTextOverlay text;
        ASSERT_EQ(text.SetFormat(f), 1);
        text.SetText("Hi", x0, y0);
        const TextMask& m = text.Mask();
        std::vector<BYTE> frame(f.biSizeImage);
        // The background varies byte by byte, so any stray write, even one that leaves a byte at a
        // common value, breaks the comparison.
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<BYTE>(0x40 + i % 13);
        // The expected frame is built by writing the layout's lit bytes at every lit mask bit and
        // leaving all the other bytes as they were.
        std::vector<BYTE> want = frame;
        for (int r = 0; r < m.height; ++r) {
            for (int c = 0; c < m.width; ++c) {
                if (!m.bits[r * m.width + c])
                    continue;
                const int x = x0 + c;
                // The picture column's parity, not the mask column's, picks between the even and
                // odd bytes.
                const std::vector<BYTE>& v = (x & 1) ? layout.odd : layout.even;
                std::memcpy(&want[PixelOffset(f, x, y0 + r)], v.data(), v.size());
            }
        }
        // Comparing the whole frame also checks that unlit pixels and the other half of each YUV
        // pair keep their bytes.
        ASSERT_EQ(text.Draw(frame.data(), static_cast<int>(frame.size())), 1);
        EXPECT_EQ(frame, want);
    }
}

TEST(ImgFxText, ALitOddPixelInYuy2ChangesOnlyItsLumaAndThePairsV)
{
    // Find a pixel pair of the caption whose odd pixel alone is lit; one of two
    // neighbouring positions has one whatever the font's stroke widths.
    const BITMAPINFOHEADER f = MakeFormat(64, 32, kFourCC_YUY2, 16);
    // Two starting columns of different parity: a one-column stroke of the glyph lands on an odd
    // picture column for one of them.
    for (int x0 : {10, 11}) {
        CTextOverlay text;
        text.SetFormat(f);
        text.SetText("l", x0, 4);
        const TextMask& m = text.Mask();
        int row = -1, col = -1;
        for (int r = 0; r < m.height && row < 0; ++r)
            for (int c = 1; c < m.width; ++c)
                if (((x0 + c) & 1) && m.bits[r * m.width + c] && !m.bits[r * m.width + c - 1]) {
                    row = r, col = c;
                    break;
                }
        // No lone odd pixel at this start, so the next start is tried; when both fail, the FAIL
        // below is reached.
        if (row < 0)
            continue;
        // Every byte starts at 0x80, so any byte left untouched reads back as 0x80.
        std::vector<BYTE> frame(f.biSizeImage, 0x80);
        text.Draw(frame.data(), static_cast<int>(frame.size()));
        // This is the even pixel's offset, the start of its four-byte pair: luma, U, luma, V.
        const size_t pair = PixelOffset(f, x0 + col - 1, 4 + row);
        EXPECT_EQ(frame[pair + 0], 0x80);  // even pixel's luma
        EXPECT_EQ(frame[pair + 1], 0x80);  // U
        EXPECT_EQ(frame[pair + 2], 35);    // odd pixel's luma
        EXPECT_EQ(frame[pair + 3], 110);   // V
        return;
    }
    FAIL() << "the caption has no lone odd pixel";
}

TEST(ImgFxText, StaysInsideTheFrameWhereverItIsPut)
{
    struct Case {
        const char* name;
        int frameW, frameH, x, y;
    };
    const Case cases[] = {
        {"far right and below", 160, 120, 10000, 10000},
        {"left of and above", 160, 120, -500, -500},
        {"wider and higher than the frame", 24, 10, 3, 2},
        {"exactly at the corner", 160, 120, 159, 119},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BITMAPINFOHEADER f = MakeFormat(c.frameW, c.frameH, BI_RGB, 24);
        CTextOverlay text;
        // The text is set before the format, so the clamping has to be applied when the format
        // arrives.
        text.SetText("Clamped caption", c.x, c.y);
        text.SetFormat(f);
        const TextMask& m = text.Mask();
        // ClampStamp returns the rectangle actually stamped; it must lie inside the frame even for
        // a caption larger than the frame.
        const StampRect r = ClampStamp(c.frameW, c.frameH, m.width, m.height, text.X(), text.Y());
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.width, c.frameW);
        EXPECT_LE(r.y + r.height, c.frameH);
        // Exactly the frame: the sanitizer sees any byte written outside it.
        std::vector<BYTE> frame(f.biSizeImage, 0);
        EXPECT_EQ(text.Draw(frame.data(), static_cast<int>(frame.size())), 1);
        int lit = 0;
        // RGB 24 rows here are whole multiples of 3 bytes, so a step of 3 always lands on a
        // pixel's blue byte, which the caption sets to 255.
        for (size_t i = 0; i < frame.size(); i += 3)
            lit += frame[i] == 255;
        EXPECT_GT(lit, 0);
    }
}

TEST(ImgFxText, UnsupportedFormatOrShortFrameIsNotStamped)
{
    CTextOverlay text;
    text.SetText("Alice", 4, 4);
    const BITMAPINFOHEADER i420 = MakeFormat(64, 32, kFourCC_I420, 12);
    // I420 is refused: SetFormat returns 0, and Draw then returns 0 and leaves every byte at 7.
    EXPECT_EQ(text.SetFormat(i420), 0);
    std::vector<BYTE> frame(i420.biSizeImage, 7);
    EXPECT_EQ(text.Draw(frame.data(), static_cast<int>(frame.size())), 0);
    EXPECT_EQ(frame, std::vector<BYTE>(frame.size(), 7));
    const BITMAPINFOHEADER rgb = MakeFormat(64, 32, BI_RGB, 24);
    text.SetFormat(rgb);
    // A frame one byte shorter than the format is not stamped.
    std::vector<BYTE> shortFrame(rgb.biSizeImage - 1, 7);
    EXPECT_EQ(text.Draw(shortFrame.data(), static_cast<int>(shortFrame.size())), 0);
}

TEST(ImgFxText, ChineseCaptionIsDrawnLegibly)
{
    CCaptionFont& font = CCaptionFont::Instance();
    ASSERT_TRUE(font.IsOpen());
    // Each code point of the caption must have a glyph in the font that was opened.
    for (char32_t cp : std::u32string(U"张伟会议室"))
        EXPECT_TRUE(font.HasGlyph(cp)) << "font " << font.FilePath() << " lacks U+" << std::hex << int(cp);
    const int w = 352, h = 288;
    const BITMAPINFOHEADER f = MakeFormat(w, h, BI_RGB, 24);
    // A soft grey-green gradient so the stamp stands out as it would on a camera picture.
    std::vector<BYTE> frame(f.biSizeImage);
    // The background is a gradient, with blue rising along x and green rising down the picture.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &frame[PixelOffset(f, x, y)];
            p[0] = static_cast<BYTE>(150 + x / 8);
            p[1] = static_cast<BYTE>(170 + y / 8);
            p[2] = static_cast<BYTE>(150);
        }
    CTextOverlay text;
    text.SetFormat(f);
    // The newline splits the caption into two lines, so the mask is two line heights high.
    ASSERT_EQ(text.SetText("张伟 (会议室一)\n2026-12-14 11:30:00  #42", 16, 16), 1);
    const TextMask& m = text.Mask();
    EXPECT_EQ(m.height, 2 * font.LineHeight());
    // Each Han character is a dense glyph: many lit pixels in the first line.
    int lit = 0;
    for (int y = 0; y < font.LineHeight(); ++y)
        for (int x = 0; x < m.width; ++x)
            lit += m.bits[y * m.width + x];
    // The first line's Han characters must light more than 150 mask pixels.
    EXPECT_GT(lit, 150);
    ASSERT_EQ(text.Draw(frame.data(), static_cast<int>(frame.size())), 1);

    // The picture is written out only when the shot directory environment variable is set.
    if (const char* dir = std::getenv("QUVELAN_SHOT_DIR")) {
        // Three times the size, so the strokes can be judged.
        const int s = 3;
        // The image is three times as large in each direction; each output pixel (x, y) copies
        // frame pixel (x / 3, y / 3).
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * s * h * s * 3);
        for (int y = 0; y < h * s; ++y)
            for (int x = 0; x < w * s; ++x) {
                const BYTE* p = &frame[PixelOffset(f, x / s, y / s)];
                unsigned char* q = &rgb[(static_cast<size_t>(y) * w * s + x) * 3];
                // The frame is blue, green, red, and the PNG buffer takes red, green, blue.
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
            }
        fs::create_directories(dir);
        EXPECT_TRUE(pngfile::Write(std::string(dir) + "/imgfx_caption_zh.png", w * s, h * s, rgb));
    }
}

// Each test gets its own temporary directory named after the process id and the test name, removed
// again in TearDown.
class ImgFxLogo : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("imgfx_logo_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A w x h logo: green, with a black 4 x 4 hole at (hx, hy).
    std::string Logo(const char* name, int w, int h, int hx = 8, int hy = 4)
    {
        // The hole's coordinates are picture coordinates with 0 at the top, because Make maps the
        // rows itself.
        const auto bytes = bmpfile::Make(w, h, [=](int x, int y) {
            const bool hole = x >= hx && x < hx + 4 && y >= hy && y < hy + 4;
            return hole ? bmpfile::Bgr{0, 0, 0} : bmpfile::Bgr{40, 200, 60};
        });
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(bmpfile::Save(path, bytes));
        return path;
    }
    std::string File(const char* name, const std::vector<unsigned char>& bytes)
    {
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(bmpfile::Save(path, bytes));
        return path;
    }

    fs::path m_dir;
};

TEST_F(ImgFxLogo, PlacementCodesPutItInCornersAndCentre)
{
    const int W = 352, H = 288, w = 32, h = 16;
    const std::string path = Logo("logo.bmp", w, h);
    struct Case {
        int placement, x, y;
    };
    // Placement codes 0 to 4 are top-left, bottom-left, top-right, bottom-right and centre. For a
    // 32 x 16 logo on 352 x 288, code 3 gives (319, 271) and code 4 gives (160, 136).
    const Case cases[] = {
        {0, 0, 0}, {1, 0, H - h - 1}, {2, W - w - 1, 0}, {3, W - w - 1, H - h - 1}, {4, (W - w) / 2, (H - h) / 2}};
    const BITMAPINFOHEADER f = MakeFormat(W, H, BI_RGB, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        CLogoOverlay* logo = ImgFx_CreateLogoOverlay();
        ImgFx_SetLogoFormat(logo, &f);
        ASSERT_EQ(ImgFx_LoadLogo(logo, path.c_str(), c.placement), 1);
        EXPECT_EQ(logo->X(), c.x);
        EXPECT_EQ(logo->Y(), c.y);
        std::vector<BYTE> frame(f.biSizeImage, 0x11);
        ASSERT_EQ(ImgFx_DrawLogo(logo, frame.data(), static_cast<int>(frame.size())), 1);
        // The logo covers columns x .. x+w-1 and rows y+1 .. y+h; its hole shows the frame.
        int minX = W, maxX = -1, minY = H, maxY = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const BYTE* p = &frame[PixelOffset(f, x, y)];
                // The green byte tells logo from background: the logo's green is 200, and the
                // background is 0x11 everywhere.
                if (p[1] == 0x11)
                    continue;
                EXPECT_NEAR(p[1], 200, 3);
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        EXPECT_EQ(minX, c.x);
        EXPECT_EQ(maxX, c.x + w - 1);
        // The logo lands one row below Y, on rows Y + 1 to Y + h.
        EXPECT_EQ(minY, c.y + 1);
        EXPECT_EQ(maxY, c.y + h);
        // Picture pixel (x + 9, y + 6) is logo pixel (9, 5), inside the black hole at columns 8 to
        // 11 and rows 4 to 7, so the frame shows through.
        EXPECT_EQ(frame[PixelOffset(f, c.x + 9, c.y + 1 + 5) + 1], 0x11) << "the black hole is transparent";
        if (c.placement == 3) {
            // The bottom-right placement leaves one free column at the right edge, as well as one
            // free row below it.
            EXPECT_EQ(maxX, W - 2) << "one pixel short of the right edge";
        }
        ImgFx_Free(&logo);
    }
}

TEST_F(ImgFxLogo, ConvertsIntoPackedYuvAndKeepsItsRelativePosition)
{
    const std::string path = Logo("logo.bmp", 20, 10);  // width 20: rows padded to 60 bytes
    CLogoOverlay logo;
    const BITMAPINFOHEADER cif = MakeFormat(352, 288, kFourCC_YUY2, 16);
    logo.SetFormat(cif);
    ASSERT_EQ(logo.LoadAt(path.c_str(), 100, 50), 1);
    EXPECT_EQ(logo.X(), 100);
    std::vector<BYTE> frame(cif.biSizeImage, 16);
    ASSERT_EQ(logo.Draw(frame.data(), static_cast<int>(frame.size())), 1);
    // Green (40, 200, 60 as B, G, R) has a luma near 141.
    EXPECT_NEAR(frame[PixelOffset(cif, 100, 51)], 141, 6);
    // Row 50 itself is untouched, because the logo starts one row down, at row 51.
    EXPECT_EQ(frame[PixelOffset(cif, 100, 50)], 16);
    const BITMAPINFOHEADER d1 = MakeFormat(704, 576, kFourCC_YUY2, 16);
    logo.SetFormat(d1);
    // Doubling the frame doubles the position, from (100, 50) to (200, 100).
    EXPECT_EQ(logo.X(), 200);
    EXPECT_EQ(logo.Y(), 100);
}

TEST_F(ImgFxLogo, OddWidthInPackedYuvStampsItsOwnColumnsOnly)
{
    // The hole is put at (100, 100), outside the 5 x 3 logo, so every logo pixel is green.
    const std::string path = Logo("odd.bmp", 5, 3, 100, 100);  // no hole
    CLogoOverlay logo;
    const BITMAPINFOHEADER f = MakeFormat(64, 32, kFourCC_UYVY, 16);
    logo.SetFormat(f);
    ASSERT_EQ(logo.Load(path.c_str(), LOGO_TOP_LEFT), 1);
    std::vector<BYTE> frame(f.biSizeImage, 16);
    ASSERT_EQ(logo.Draw(frame.data(), static_cast<int>(frame.size())), 1);
    // Column 4 is the logo's last column; at an even column, byte 1 of its word is the luma in
    // UYVY.
    EXPECT_NEAR(frame[PixelOffset(f, 4, 1) + 1], 141, 6);  // UYVY: luma second
    // Column 5, the odd half of the same pair, keeps its luma of 16 because it lies outside the
    // logo.
    EXPECT_EQ(frame[PixelOffset(f, 5, 1) + 1], 16);
}

TEST_F(ImgFxLogo, LargerThanTheFrameIsClippedToIt)
{
    const std::string path = Logo("big.bmp", 80, 60);
    // 254 is not one of the placement codes 0 to 4, yet the logo still loads.
    for (int placement : {0, 3, 4, 254}) {
        SCOPED_TRACE(placement);
        CLogoOverlay logo;
        const BITMAPINFOHEADER f = MakeFormat(48, 32, BI_RGB, 32);
        logo.SetFormat(f);
        ASSERT_EQ(logo.Load(path.c_str(), placement), 1);
        std::vector<BYTE> frame(f.biSizeImage, 0);
        EXPECT_EQ(logo.Draw(frame.data(), static_cast<int>(frame.size())), 1);
        // The frame's top-left and bottom-right pixels are both covered, whichever placement is
        // used.
        EXPECT_NEAR(frame[PixelOffset(f, 0, 0) + 1], 200, 3);
        EXPECT_NEAR(frame[PixelOffset(f, 47, 31) + 1], 200, 3);
    }
}

TEST_F(ImgFxLogo, RefusesFilesThatAreNotPlain24BitBmps)
{
    auto green = [](int, int) { return bmpfile::Bgr{0, 255, 0}; };
    std::vector<unsigned char> good = bmpfile::Make(8, 8, green);
    // Overwrites bytes at a header offset in a copy of the good file. Offset 10 is the data
    // offset, 18 the width and 22 the height, in the order Make writes them.
    auto with = [&](size_t at, std::vector<unsigned char> bytes) {
        std::vector<unsigned char> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Every case must be refused: too short, wrong signature, wrong bits or compression, pixels
    // cut short, a data offset that is out of range, or width and height values that are out of
    // range.
    const Case cases[] = {
        {"empty", {}},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 54)},
        {"not BM", with(0, {'X', 'Y'})},
        {"8 bits", bmpfile::Make(8, 8, green, 8)},
        {"RLE", bmpfile::Make(8, 8, green, 24, 1)},
        {"pixels cut short", std::vector<unsigned char>(good.begin(), good.end() - 1)},
        {"data offset past the end", with(10, {0xFF, 0xFF, 0, 0})},
        {"data offset inside the header", with(10, {20, 0, 0, 0})},
        {"negative height", with(22, {0xF8, 0xFF, 0xFF, 0xFF})},
        {"zero width", with(18, {0, 0, 0, 0})},
        {"huge width", with(18, {0xFF, 0xFF, 0xFF, 0x7F})},
    };
    const BITMAPINFOHEADER f = MakeFormat(64, 64, BI_RGB, 24);
    CLogoOverlay logo;
    logo.SetFormat(f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good logo is loaded first, so each refusal must also drop it: Loaded is false and Draw
        // returns 0.
        ASSERT_EQ(logo.Load(File("bad.bmp", good).c_str(), 0), 1);  // a good one first
        EXPECT_EQ(logo.Load(File("bad.bmp", c.bytes).c_str(), 0), 0);
        EXPECT_FALSE(logo.Loaded());
        std::vector<BYTE> frame(f.biSizeImage, 3);
        EXPECT_EQ(logo.Draw(frame.data(), static_cast<int>(frame.size())), 0);
    }
    // A null path and a file that does not exist are refused as well.
    EXPECT_EQ(logo.Load(nullptr, 0), 0);
    EXPECT_EQ(logo.Load((m_dir / "missing.bmp").c_str(), 0), 0);
}

}  // namespace
