// Format negotiation as a table over capability lists: 640x480 takes the YUY2 family,
// 352x288 the I420 family, odd sizes walk the passes and the fallback order, a rate of 0
// gives a frame time of 666,666.

#include <gtest/gtest.h>

#include "media/devices/FormatNegotiation.h"

namespace {

using Caps = std::vector<CaptureCap>;

// A capability of exactly one size.
CaptureCap Fix(DWORD c, WORD bits, int w, int h)
{
    return CaptureCap::Fixed(c, bits, w, h);
}
// A capability of the given format over any size from 32x32 to 1920x1080 in steps of 2, so 400x300
// and 402x302 fit and 641x480 does not.
CaptureCap Any(DWORD c, WORD bits)
{
    return CaptureCap::Range(c, bits, 32, 32, 1920, 1080, 2, 2);
}

// listed says whether the device can list its capabilities; step is the pass that chose the
// format, and fallbacksTried is how many entries of the fallback order were tried.
struct NegotiationCase {
    const char* name;
    bool listed;
    Caps caps;
    int width, height, rate;
    bool ok;
    // compression is a FourCC or BI_RGB, and bits is the chosen format's bits per pixel.
    DWORD compression;
    WORD bits;
    NegotiationStep step;
    int fallbacksTried;
    std::int64_t frameTime;
};
// Lets gtest name a failing case instead of dumping its bytes.
void PrintTo(const NegotiationCase& c, std::ostream* os)
{
    *os << c.name;
}

class NegotiationTable : public testing::TestWithParam<NegotiationCase> {};

TEST_P(NegotiationTable, ChoosesTheFormatOfTheChains)
{
    const NegotiationCase& c = GetParam();
    DeviceCaps device;
    device.listed = c.listed;
    device.caps = c.caps;
    const NegotiationResult r = NegotiateFormat(FormatRequest{c.width, c.height, c.rate}, device);
    // ok, step and fallbacksTried are checked even when negotiation fails; the format is checked
    // only when it succeeds.
    ASSERT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(r.fallbacksTried, c.fallbacksTried);
    if (!c.ok)
        return;
    EXPECT_EQ(r.format.compression, c.compression);
    EXPECT_EQ(r.format.bitCount, c.bits);
    // The chosen format always carries the requested size, even when a range capability is forced
    // to it.
    EXPECT_EQ(r.format.width, c.width);
    EXPECT_EQ(r.format.height, c.height);
    // Size follows bits per pixel: YUY2 at 640x480 is 16 x 640 x 480 / 8 = 614,400 bytes, and I420
    // at 352x288 is 152,064.
    EXPECT_EQ(r.format.imageSize, static_cast<DWORD>(c.bits * c.width * c.height / 8));
    // frameTime is 10,000,000 divided by the rate, truncated: 25 gives 400,000 and 30 gives
    // 333,333; a rate of 0 or below counts as 15.
    EXPECT_EQ(r.format.frameTime, c.frameTime);
}

// Both YUV families at 352x288 and 640x480, plus MJPG at 1280x720, with I420 listed first at each
// size, so the VGA case shows that list order does not decide.
const Caps kWebcam = {Fix(kFourCC_I420, 12, 352, 288), Fix(kFourCC_YUY2, 16, 352, 288), Fix(kFourCC_I420, 12, 640, 480),
                      Fix(kFourCC_YUY2, 16, 640, 480), Fix(kFourCC_MJPG, 24, 1280, 720)};

// At 640x480, YUY2 or UYVY wins over a listed I420 or YV12; at 352x288 and 400x300 the I420
// family, YV12 included, wins. When the family has nothing at the size, the step moves on to the
// other YUV family, then to any format, then to forcing a range. For unlisted devices,
// fallbacksTried counts the order YUY2, UYVY, I420, YV12, IYUV, YUYV, RGB24, RGB32: 7 reaches
// RGB24, and 8 means RGB32 or nothing.
INSTANTIATE_TEST_SUITE_P(
    Chains, NegotiationTable,
    testing::Values(NegotiationCase{"Vga_TakesYuy2Family", true, kWebcam, 640, 480, 25, true, kFourCC_YUY2, 16,
                                    NegotiationStep::kYuvExact, 0, 400000},
                    NegotiationCase{"Cif_TakesI420Family", true, kWebcam, 352, 288, 25, true, kFourCC_I420, 12,
                                    NegotiationStep::kYuvExact, 0, 400000},
                    NegotiationCase{"Vga_UyvyIsInTheFamily",
                                    true,
                                    {Fix(kFourCC_YV12, 12, 640, 480), Fix(kFourCC_UYVY, 16, 640, 480)},
                                    640,
                                    480,
                                    30,
                                    true,
                                    kFourCC_UYVY,
                                    16,
                                    NegotiationStep::kYuvExact,
                                    0,
                                    333333},
                    NegotiationCase{"Cif_Yv12BeforeYuy2",
                                    true,
                                    {Fix(kFourCC_YUY2, 16, 352, 288), Fix(kFourCC_YV12, 12, 352, 288)},
                                    352,
                                    288,
                                    15,
                                    true,
                                    kFourCC_YV12,
                                    12,
                                    NegotiationStep::kYuvExact,
                                    0,
                                    666666},
                    NegotiationCase{"RateZero_Is15", true, kWebcam, 640, 480, 0, true, kFourCC_YUY2, 16,
                                    NegotiationStep::kYuvExact, 0, 666666},
                    NegotiationCase{"RateNegative_Is15", true, kWebcam, 352, 288, -3, true, kFourCC_I420, 12,
                                    NegotiationStep::kYuvExact, 0, 666666},
                    // A range capability of the family is forced to the odd size in pass 2.
                    NegotiationCase{"OddSize_RangeOfFamily",
                                    true,
                                    {Any(kFourCC_YUY2, 16), Any(kFourCC_I420, 12)},
                                    400,
                                    300,
                                    25,
                                    true,
                                    kFourCC_I420,
                                    12,
                                    NegotiationStep::kYuvAnySize,
                                    0,
                                    400000},
                    // Only the other family at the exact size: pass 3 takes it.
                    NegotiationCase{"Vga_OnlyI420AtSize",
                                    true,
                                    {Fix(kFourCC_I420, 12, 640, 480)},
                                    640,
                                    480,
                                    25,
                                    true,
                                    kFourCC_I420,
                                    12,
                                    NegotiationStep::kYuvSixFormats,
                                    0,
                                    400000},
                    // Only MJPEG at the size: pass 4, any format.
                    NegotiationCase{"Vga_OnlyMjpeg",
                                    true,
                                    {Fix(kFourCC_MJPG, 24, 640, 480)},
                                    640,
                                    480,
                                    25,
                                    true,
                                    kFourCC_MJPG,
                                    24,
                                    NegotiationStep::kYuvAnyFormat,
                                    0,
                                    400000},
                    // Odd size, only an RGB32 range: pass 5 forces it.
                    NegotiationCase{"OddSize_ForcedRgb32",
                                    true,
                                    {Fix(kFourCC_YUY2, 16, 640, 480), Any(BI_RGB, 32)},
                                    402,
                                    302,
                                    25,
                                    true,
                                    BI_RGB,
                                    32,
                                    NegotiationStep::kYuvForced,
                                    0,
                                    400000},
                    // A device that cannot list: the rewrite chain tries I420, YV12, then the fallback order
                    // YUY2, UYVY, I420, YV12, IYUV, YUYV, RGB24 - taken at the seventh entry.
                    NegotiationCase{"Unlisted_OddSizeWalksFallbacks",
                                    false,
                                    {Any(BI_RGB, 24)},
                                    402,
                                    302,
                                    25,
                                    true,
                                    BI_RGB,
                                    24,
                                    NegotiationStep::kRewrite,
                                    7,
                                    400000},
                    NegotiationCase{"Unlisted_Rgb32IsLast",
                                    false,
                                    {Any(BI_RGB, 32)},
                                    800,
                                    600,
                                    10,
                                    true,
                                    BI_RGB,
                                    32,
                                    NegotiationStep::kRewrite,
                                    8,
                                    1000000},
                    NegotiationCase{"Unlisted_SmallTakesI420First",
                                    false,
                                    {Any(kFourCC_I420, 12), Any(kFourCC_YUY2, 16)},
                                    320,
                                    240,
                                    25,
                                    true,
                                    kFourCC_I420,
                                    12,
                                    NegotiationStep::kRewrite,
                                    0,
                                    400000},
                    NegotiationCase{"Unlisted_LargeStartsAtYuy2",
                                    false,
                                    {Any(kFourCC_I420, 12), Any(kFourCC_YUY2, 16)},
                                    800,
                                    600,
                                    25,
                                    true,
                                    kFourCC_YUY2,
                                    16,
                                    NegotiationStep::kRewrite,
                                    1,
                                    400000},
                    NegotiationCase{"Unlisted_NothingFits",
                                    false,
                                    {Fix(kFourCC_YUY2, 16, 640, 480)},
                                    402,
                                    302,
                                    25,
                                    false,
                                    0,
                                    0,
                                    NegotiationStep::kNone,
                                    8,
                                    0}),
    [](const testing::TestParamInfo<NegotiationCase>& info) { return std::string(info.param.name); });

TEST(FormatNegotiation, RefusingDeviceWalksEveryChainInOrder)
{
    DeviceCaps device;
    device.caps = {Fix(BI_RGB, 24, 640, 480), Fix(kFourCC_YUY2, 16, 320, 240)};
    int asked = 0;
    // Counts each format the negotiation offers the device; accepts refuses them all, so every
    // pass runs and fails.
    device.accepts = [&](const VideoFormat&) {
        ++asked;
        return false;
    };
    const auto r = NegotiateFormat(FormatRequest{320, 240, 25}, device);
    EXPECT_FALSE(r.ok);
    // 8 is the whole fallback order, every entry refused.
    EXPECT_EQ(r.fallbacksTried, 8);
    const std::vector<std::string> expected = {
        "<CDSCapture::SetValidFormat2>,First setting format failed!\n",
        "<CDSCapture::SetValidFormat2>,Second setting format failed!\n",
        "<CDSCapture::SetValidFormat2>,thrid setting format failed!\n",
        "<CDSCapture::SetValidFormat2>,Second setting format failed!\n",
        "<CDSCapture::SetValidFormat2>,Third setting format failed!\n",
        "<CDSCapture::SetValidFormat>,First setting format failed!\n",
        "<CDSCapture::SetValidFormat>,Second setting format failed!\n",
        "CDSCapture::SetValidFormat3() total=8  try setfmt count=8 \n",
        "<CDSCapture::BuildPreviewGraph>,SetValidFormat failed!\n",
    };
    // The log lines are compared exactly, spelling and spacing included, in the order the passes
    // ran.
    EXPECT_EQ(r.log, expected);
    // YUV: pass 1 none (YUY2 is not the small family), pass 2 none, pass 3 YUY2, pass 4 YUY2,
    // pass 5 both; RGB: pass 1 none at 320x240, pass 2 the RGB one; rewrite: I420, YV12, 8.
    EXPECT_EQ(asked, 0 + 0 + 1 + 1 + 2 + 0 + 1 + 2 + 8);
}

TEST(FormatNegotiation, RewriteLogsHowManyFallbacksItTried)
{
    DeviceCaps device;
    device.listed = false;
    device.caps = {Any(kFourCC_IYUV, 12)};
    // 640x480 lies on the range's grid, so only the format decides which fallback entry is
    // accepted.
    const auto r = NegotiateFormat(FormatRequest{640, 480, 25}, device);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format.compression, kFourCC_IYUV);
    EXPECT_EQ(r.format.bitCount, 16) << "the table's IYUV entry is 16 bits";
    // IYUV is the fifth entry of the fallback order, and the last log line reports that count of
    // 5.
    EXPECT_EQ(r.log.back(), "CDSCapture::SetValidFormat3() total=8  try setfmt count=5 \n");
}

TEST(FormatNegotiation, CapsAcceptMatchesRgbByBitCount)
{
    const Caps caps = {Any(BI_RGB, 24)};
    // Both formats are BI_RGB, so only the bit count separates them: 24 is accepted and 32
    // refused.
    EXPECT_TRUE(CapsAccept(caps, VideoFormat{BI_RGB, 24, 640, 480, 0, 0}));
    EXPECT_FALSE(CapsAccept(caps, VideoFormat{BI_RGB, 32, 640, 480, 0, 0}));
    EXPECT_FALSE(CapsAccept(caps, VideoFormat{BI_RGB, 24, 641, 480, 0, 0})) << "off the grid of 2";
}

}  // namespace
