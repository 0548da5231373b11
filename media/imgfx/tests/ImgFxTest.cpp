// Line averaging, the block copy, post-processing switches and the library's null-object
// rule, checked on the bytes of small frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <numeric>
#include <vector>

#include "media/imgfx/ImgFx.h"
#include "media/imgfx/PostProcessor.h"

namespace {

// Each byte is y * 40 + x * 3 + 1, kept to 8 bits, so every row differs from its neighbours: at y
// = 1 and x = 2 the byte is 47. The width is in bytes, so the caller passes twice the pixel width
// for 16-bit frames.
std::vector<BYTE> Rows(unsigned width, unsigned height)
{
    std::vector<BYTE> frame(static_cast<size_t>(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            frame[y * width + x] = static_cast<BYTE>(y * 40 + x * 3 + 1);
    return frame;
}

// rewritten holds the rows expected to become the byte-wise mean of the rows above and below;
// every other row must come back untouched.
struct SmoothCase {
    const char* name;
    unsigned height;
    std::vector<unsigned> rewritten;
};

TEST(ImgFxSmooth, RewritesOnlyTheOddRowsOfTheTable)
{
    // Read from the table, the number of odd rows rewritten from row 1 is (height - 4) / 2 in
    // integer division: 10 rows give 1, 3, 5; 9 rows give 1, 3; 6 rows give 1. Five rows or fewer
    // give none.
    const SmoothCase cases[] = {
        {"eight rows", 8, {1, 3}},     {"six rows", 6, {1}}, {"nine rows", 9, {1, 3}}, {"ten rows", 10, {1, 3, 5}},
        {"five rows: too few", 5, {}}, {"two rows", 2, {}},  {"one row", 1, {}},
    };
    // The width is in pixels. At 16 bits each row is 12 bytes, which is why Rows gets width * 2.
    const unsigned width = 6;  // 12 bytes a row at 16 bits per pixel
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> frame = Rows(width * 2, c.height);
        const std::vector<BYTE> before = frame;
        // Takes the width in pixels and the bits per pixel, and works out the row length in bytes
        // from them.
        ImgFx_SmoothVertical(frame.data(), width, c.height, 16);
        const unsigned row = width * 2;
        for (unsigned y = 0; y < c.height; ++y) {
            const bool rewritten = std::find(c.rewritten.begin(), c.rewritten.end(), y) != c.rewritten.end();
            for (unsigned x = 0; x < row; ++x) {
                // The expected byte comes from the untouched copy, so a row already rewritten
                // never feeds a later one; the sum is floored by the integer division.
                const BYTE want = rewritten
                                      ? static_cast<BYTE>((before[(y - 1) * row + x] + before[(y + 1) * row + x]) / 2)
                                      : before[y * row + x];
                ASSERT_EQ(frame[y * row + x], want) << "row " << y << " byte " << x;
            }
        }
    }
}

TEST(ImgFxSmooth, RoundsEachByteDown)
{
    // 255 and 0 average to 127, 3 and 4 to 3: no carry between the packed bytes.
    std::vector<BYTE> frame(4 * 8, 0);
    const BYTE top[4] = {255, 3, 200, 1};
    const BYTE bottom[4] = {0, 4, 201, 2};
    std::copy(top, top + 4, frame.begin());
    std::copy(bottom, bottom + 4, frame.begin() + 8);
    // At width 4 and 8 bits a row is 4 bytes. Row 1 (bytes 4 to 7) lies between row 0 (top) and
    // row 2 (bottom), and only that row is checked.
    ImgFx_SmoothVertical(frame.data(), 4, 8, 8);
    // 200 and 201 give 200, and 1 and 2 give 1: every byte rounds down on its own.
    EXPECT_EQ(std::vector<BYTE>(frame.begin() + 4, frame.begin() + 8), (std::vector<BYTE>{127, 3, 200, 1}));
}

TEST(ImgFxSmooth, CopyAndSmoothInOnePassGivesTheSameBytesAsCopyThenSmooth)
{
    struct Case {
        const char* name;
        unsigned width, height;
        int bits;
        size_t extra;    // bytes behind the rows (the chroma planes of I420)
        size_t shortBy;  // bytes missing from the frame
    };
    const Case cases[] = {
        {"YUY2 640x480", 640, 480, 16, 0, 0},
        {"I420 352x288 with its chroma", 352, 288, 12, 352 * 288 / 2, 0},
        {"odd row length, odd height", 13, 11, 8, 0, 0},
        {"RGB24 seven wide", 7, 9, 24, 0, 0},
        {"RGB32", 5, 12, 32, 3, 0},
        {"six rows", 9, 6, 16, 0, 0},
        {"five rows: too few", 9, 5, 16, 0, 0},
        {"one row", 40, 1, 16, 0, 0},
        {"shorter than its rows: copied unsmoothed", 8, 10, 8, 0, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // rows is the byte size of the row area. With shortBy = 75, an 8 x 10 frame at 8 bits has
        // 80 row bytes and so is only 5 bytes long.
        const size_t rows = static_cast<size_t>(c.width) * (c.bits / 8) * c.height;
        const size_t length = rows + c.extra - c.shortBy;
        std::vector<BYTE> src(length);
        for (size_t i = 0; i < length; ++i)
            src[i] = static_cast<BYTE>((i * 37) ^ (i >> 5));
        // One byte more than length, preset to 0xEE, so a byte written past the frame shows up in
        // the comparison.
        std::vector<BYTE> want(length + 1, 0xEE);
        ImgFx_FastCopy(want.data(), src.data(), static_cast<unsigned>(length));
        // The expected result is smoothed only when all the rows are present; the short case
        // expects a plain copy.
        if (c.shortBy == 0)
            ImgFx_SmoothVertical(want.data(), c.width, c.height, c.bits);
        std::vector<BYTE> got(length + 1, 0xEE);
        // The fused call gets the full length as well as the geometry, and must match the two-step
        // result byte for byte, including the guard byte.
        ImgFx_CopySmoothVertical(got.data(), src.data(), length, c.width, c.height, c.bits);
        EXPECT_EQ(got, want);
    }
}

TEST(ImgFxFastCopy, CopiesEveryByteAlsoFrom16MiB)
{
    // The sizes take in zero, both sides of 8 bytes, an odd length, and lengths just below, at and
    // above 16 MiB.
    const unsigned sizes[] = {0, 1, 7, 8, 9, 4099, 16777215, 16777216, 16777216 + 5, 20000003};
    std::vector<BYTE> src(20000003);
    // The BYTE counter wraps at 256, so the source repeats every 256 bytes starting from 7.
    std::iota(src.begin(), src.end(), BYTE{7});
    std::vector<BYTE> dst(src.size() + 1);
    for (unsigned n : sizes) {
        SCOPED_TRACE(n);
        std::fill(dst.begin(), dst.end(), 0xEE);
        ImgFx_FastCopy(dst.data(), src.data(), n);
        ASSERT_TRUE(std::equal(src.begin(), src.begin() + n, dst.begin()));
        // The guard byte just past n must survive, even when n is 0.
        EXPECT_EQ(dst[n], 0xEE);
    }
}

TEST(ImgFxPostProcess, DefaultsAndSwitches)
{
    // The defaults call fills the struct it is given and returns the same pointer.
    ST_POSTPROC_PARAM p{};
    ASSERT_EQ(ImgFx_DefaultPostProcessParams(&p), &p);
    const int ints[] = {p.nHue,  p.nSaturation, p.nParam2, p.nParam3, p.nParam4, p.nParam5,
                        p.nGain, p.nOffset,     p.nGamma,  p.nParam9, p.nParam10};
    // The expected defaults, in the order of the ints array above.
    EXPECT_EQ(std::vector<int>(std::begin(ints), std::end(ints)),
              (std::vector<int>{0, 64, 150, 300, 600, 40, 128, 0, 100, 256, 6}));
    // The three switches add up to 3 in the defaults.
    EXPECT_EQ(p.bSwitch1 + p.bSwitch2 + p.bSwitch3, 3);

    struct Row {
        const char* name;
        int level;
        int hue, gain;
        BYTE s1, s2, s3;
        bool active, picture, luma, deblock;
    };
    // With the default switches, Active turns on at level 200 and not at 199. With only switch 3,
    // deblocking is off at 600 and on at 601. With all switches off, hue 10 or gain 140 turns on
    // their own group at 300, and neutral values stay off even at 800.
    const Row rows[] = {
        {"defaults below 200 px", 199, 0, 128, 1, 1, 1, false, false, false, false},
        {"defaults at 200 px", 200, 0, 128, 1, 1, 1, true, false, false, false},
        {"deblocking only above 600 px", 600, 0, 128, 0, 0, 1, false, false, false, false},
        {"deblocking at 601 px", 601, 0, 128, 0, 0, 1, true, false, false, true},
        {"hue turns the picture group on", 300, 10, 128, 0, 0, 0, true, true, false, false},
        {"gain turns the luminance group on", 300, 0, 140, 0, 0, 0, true, false, true, false},
        {"all neutral and off", 800, 0, 128, 0, 0, 0, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CPostProcessor pp;
        // Each row starts from the defaults and changes only hue, gain and the three switches.
        ST_POSTPROC_PARAM q = p;
        q.nHue = r.hue;
        q.nGain = r.gain;
        q.bSwitch1 = r.s1, q.bSwitch2 = r.s2, q.bSwitch3 = r.s3;
        // The parameters go in before the level, the same order the library test below uses.
        ImgFx_SetPostProcessParams(&pp, &q);
        ImgFx_SetPostProcessLevel(&pp, r.level);
        EXPECT_EQ(pp.Active(), r.active);
        EXPECT_EQ(pp.PictureActive(), r.picture);
        EXPECT_EQ(pp.LuminanceActive(), r.luma);
        EXPECT_EQ(pp.DeblockActive(), r.deblock);
    }
}

TEST(ImgFxPostProcess, FiltersAndWritesBackOnlyWhenActive)
{
    // A grey RGB 24 frame: a brighter gain lifts it; an inactive processor leaves it.
    const int w = 320, h = 240;
    const BITMAPINFOHEADER format = MakeFormat(w, h, BI_RGB, 24);
    std::vector<BYTE> frame(format.biSizeImage, 100);
    CPostProcessor* pp = ImgFx_CreatePostProcess();
    ASSERT_NE(pp, nullptr);
    ST_POSTPROC_PARAM p;
    ImgFx_DefaultPostProcessParams(&p);
    p.bSwitch1 = p.bSwitch2 = p.bSwitch3 = 0;
    p.nGain = 192;
    ImgFx_SetPostProcessParams(pp, &p);
    ASSERT_EQ(ImgFx_InitPostProcess(pp, &format, 0), 1);
    // Level 100 is below the 200 at which the table above turns the processor on, so Process
    // returns 0 and the grey bytes stay at 100.
    ImgFx_SetPostProcessLevel(pp, 100);
    EXPECT_EQ(ImgFx_PostProcess(pp, frame.data(), static_cast<int>(frame.size())), 0);
    EXPECT_EQ(frame[0], 100);
    // At 320 the gain of 192, above the neutral 128, is applied: Process returns 1 and a byte in
    // the middle rises above 130 from 100.
    ImgFx_SetPostProcessLevel(pp, 320);
    EXPECT_EQ(ImgFx_PostProcess(pp, frame.data(), static_cast<int>(frame.size())), 1);
    EXPECT_GT(frame[frame.size() / 2], 130);
    // A frame shorter than its format is left alone.
    std::vector<BYTE> small(100, 100);
    // 100 bytes against the format's 320 * 240 * 3 = 230400: the call returns 0.
    EXPECT_EQ(ImgFx_PostProcess(pp, small.data(), static_cast<int>(small.size())), 0);
    // Free returns 1 for a live object and sets the caller's pointer to null.
    EXPECT_EQ(ImgFx_Free(&pp), 1);
    EXPECT_EQ(pp, nullptr);
}

TEST(ImgFxPostProcess, DeblocksAndDeringsWithoutSpoilingThePicture)
{
    // The default switches on a wide picture run all three libpostproc filters; a smooth
    // picture comes back nearly as it was, in every size the engine draws.
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{400, 224}, std::pair{176, 144}}) {
        SCOPED_TRACE(w);
        // In an I420 frame the w * h luma plane comes first and the chroma planes fill the rest of
        // biSizeImage.
        const BITMAPINFOHEADER format = MakeFormat(w, h, kFourCC_I420, 12);
        std::vector<BYTE> frame(format.biSizeImage);
        // The luma is a gentle diagonal ramp, 60 + (x + y) / 8: at 640 x 480 the bottom-right
        // pixel is 60 + 1118 / 8 = 199.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame[static_cast<size_t>(y) * w + x] = static_cast<BYTE>(60 + (x + y) / 8);
        // The chroma is set to 128 so that only the luma carries the picture.
        std::fill(frame.begin() + static_cast<long>(w) * h, frame.end(), 128);
        const std::vector<BYTE> before = frame;
        CPostProcessor pp;
        ASSERT_TRUE(pp.Init(format, false));
        // Level 800 with the default switches has to turn deblocking on; that is asserted before
        // Process is run.
        pp.SetLevel(800);
        ASSERT_TRUE(pp.DeblockActive());
        EXPECT_EQ(pp.Process(frame.data(), static_cast<int>(frame.size())), 1);
        int worst = 0;
        // Only the luma plane is compared; a smooth ramp must change by at most 8 anywhere.
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
            worst = std::max(worst, std::abs(frame[i] - before[i]));
        EXPECT_LE(worst, 8);
    }
}

// Each C entry point returns 0 when given a null object, and so does Free when the pointer it is
// given is null.
TEST(ImgFxNullObjects, EveryCallReturnsZero)
{
    BITMAPINFOHEADER f = MakeFormat(16, 16, BI_RGB, 24);
    BYTE frame[16 * 16 * 3] = {};
    ST_POSTPROC_PARAM p{};
    EXPECT_EQ(ImgFx_SetTextFormat(nullptr, &f), 0);
    EXPECT_EQ(ImgFx_SetText(nullptr, "x", 0, 0), 0);
    EXPECT_EQ(ImgFx_SetTextString(nullptr, "x"), 0);
    EXPECT_EQ(ImgFx_DrawText(nullptr, frame, sizeof frame), 0);
    EXPECT_EQ(ImgFx_SetLogoFormat(nullptr, &f), 0);
    EXPECT_EQ(ImgFx_LoadLogo(nullptr, "x.bmp", 0), 0);
    EXPECT_EQ(ImgFx_LoadLogoAt(nullptr, "x.bmp", 0, 0), 0);
    EXPECT_EQ(ImgFx_DrawLogo(nullptr, frame, sizeof frame), 0);
    EXPECT_EQ(ImgFx_InitPostProcess(nullptr, &f, 0), 0);
    EXPECT_EQ(ImgFx_PostProcess(nullptr, frame, sizeof frame), 0);
    EXPECT_EQ(ImgFx_SetPostProcessLevel(nullptr, 300), 0);
    EXPECT_EQ(ImgFx_SetPostProcessParams(nullptr, &p), 0);
    EXPECT_EQ(ImgFx_InitConverter(nullptr, &f, &f, 0), 0);
    EXPECT_EQ(ImgFx_Convert(nullptr, frame, sizeof frame, frame), 0);
    CImgConverter* none = nullptr;
    EXPECT_EQ(ImgFx_Free(&none), 0);
}

}  // namespace
