// The test-pattern camera: its frame number reads back from every size and format, also
// after lossy JPEG coding; the capture code opens it for real, negotiates as for a camera
// (YUY2 at 640x480, I420 at 352x288) and streams numbered frames.

#include <gtest/gtest.h>

#include <cstring>

#include "media/devices/DSCapture.h"
#include "media/devices/MjpegDecoder.h"
#include "media/devices/TestPattern.h"
#include "media/devices/TestPatternCamera.h"
#include "media/devices/V4l2VirtualIo.h"
#include "media/devices/tests/CaptureRecorder.h"
#include "media/devices/tests/FakeV4l2Device.h"

namespace {

// Checks that the test pattern writes a frame number into a picture that can be read back from the
// luma plane, at each size in kSizes and in four pixel formats, and after a JPEG encode and
// decode. The capture tests open the pattern through CCaptureRecorder over a virtual V4L2 layer.
// They check the format that comes back, then read the numbers 0, 1, 2 and onward from the kept
// frames in order. Luma brings packed and planar frames to one Y plane, so ReadFrameNumber sees
// the same input for every format.
struct Size {
    int w, h;
};
// Common capture sizes plus 98x66. Neither 98 nor 66 is a multiple of 8, but both are even, which
// FrameBytes needs.
const Size kSizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 288},  {640, 480},
                       {704, 576}, {720, 576}, {800, 600}, {1280, 720}, {98, 66}};

// The luma plane of a frame, whatever its layout.
std::vector<std::uint8_t> Luma(DWORD compression, const std::vector<std::uint8_t>& frame, int w, int h)
{
    // The width is widened to size_t before the multiply, so large sizes cannot overflow int.
    std::vector<std::uint8_t> y(static_cast<std::size_t>(w) * h);
    if (compression == kFourCC_YUY2 || compression == kFourCC_UYVY) {
        // In packed 4:2:2 each pixel takes two bytes. YUY2 is Y U Y V, so luma sits at even bytes;
        // UYVY is U Y V Y, so luma sits at odd bytes. For example, pixel 3 of a UYVY frame is byte
        // 7.
        const int offset = compression == kFourCC_UYVY ? 1 : 0;
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = frame[2 * i + offset];
    } else {
        // Any other compression is taken as planar with the full Y plane first, which holds for
        // I420 and YV12. The frame must hold at least w*h bytes.
        std::memcpy(y.data(), frame.data(), y.size());
    }
    return y;
}

TEST(TestPattern, FrameNumberReadsBackAtEverySizeAndFormat)
{
    // Every size in every format with a number of its own, and every kind of number once.
    const std::uint32_t numbers[] = {0u, 1u, 255u, 4660u, 65535u, 70000u};
    // Counts the checks across all formats and sizes (4 × 10 = 40), so each combination draws a
    // different number. Check 7, for example, draws numbers[1] + 7 = 8.
    std::size_t next = 0;
    auto check = [](DWORD c, const Size& s, std::uint32_t n) {
        // FrameBytes gives 0 for a format or size it rejects, so an empty frame means the case was
        // not drawn at all.
        std::vector<std::uint8_t> frame(TestPattern::FrameBytes(c, s.w, s.h));
        ASSERT_FALSE(frame.empty());
        TestPatternInfo info{n, "Alice", 1700000000};
        // Draw returns the bytes it wrote, and it must fill the whole frame.
        ASSERT_EQ(TestPattern::Draw(c, s.w, s.h, info, frame.data(), frame.size()), frame.size());
        const auto y = Luma(c, frame, s.w, s.h);
        // Only the low 16 bits are carried, so 70000 reads back as 70000 & 0xFFFF = 4464.
        EXPECT_EQ(TestPattern::ReadFrameNumber(y.data(), s.w, s.h, s.w), static_cast<int>(n & 0xFFFF))
            << s.w << "x" << s.h << " #" << n;
    };
    for (DWORD c : {kFourCC_I420, kFourCC_YV12, kFourCC_YUY2, kFourCC_UYVY})
        for (const auto& s : kSizes) {
            check(c, s, numbers[next % std::size(numbers)] + static_cast<std::uint32_t>(next));
            ++next;
        }
    // Each listed number is drawn once without an offset, so 0, 65535 and 70000 are each checked
    // exactly.
    for (std::uint32_t n : numbers)
        check(kFourCC_I420, Size{176, 144}, n);
}

TEST(TestPattern, PictureMovesAndCarriesItsCaptions)
{
    const int w = 352, h = 288;
    std::vector<std::uint8_t> a(TestPattern::FrameBytes(kFourCC_I420, w, h)), b(a.size()), c(a.size());
    TestPattern::Draw(kFourCC_I420, w, h, TestPatternInfo{10, "Alice", 1700000000}, a.data(), a.size());
    TestPattern::Draw(kFourCC_I420, w, h, TestPatternInfo{11, "Alice", 1700000000}, b.data(), b.size());
    TestPattern::Draw(kFourCC_I420, w, h, TestPatternInfo{10, "Bob", 1700000000}, c.data(), c.size());
    // First row of the band at the bottom of the picture, which carries the number.
    const int top = h - TestPattern::BandHeight(h);
    // Compares rows [from, to) of the luma plane. In I420 the plane comes first and each row is w
    // bytes.
    auto rowsDiffer = [&](const std::vector<std::uint8_t>& x, const std::vector<std::uint8_t>& y, int from, int to) {
        return std::memcmp(x.data() + from * w, y.data() + from * w, static_cast<std::size_t>((to - from) * w)) != 0;
    };
    // The rows between 40 and the band differ for consecutive frame numbers. The band is left out
    // because the number alone would make it differ.
    EXPECT_TRUE(rowsDiffer(a, b, 40, top)) << "the bars and the box move from frame to frame";
    EXPECT_TRUE(rowsDiffer(a, c, 0, 10)) << "the name is drawn in the first rows";
    // Changing only the name leaves everything from row 30 down identical, band included.
    EXPECT_FALSE(rowsDiffer(a, c, 30, h)) << "only the caption differs";
    // The texts stand right-aligned in the top-right corner: the top-left corner, where a
    // viewer stamps the member's caption, shows a light patch and the bars.
    for (int row = 0; row < 30; ++row)
        EXPECT_EQ(std::memcmp(a.data() + row * w, c.data() + row * w, w / 2), 0) << "row " << row;
    // Along row 10 of the left half, the first kCaptionPatchWidth columns hold luma 180. Every
    // other column matches row 40 at the same column, where the bars are.
    for (int x = 0; x < w / 2; ++x) {
        const std::uint8_t corner = a[static_cast<std::size_t>(10 * w + x)];
        if (x < TestPattern::kCaptionPatchWidth)
            EXPECT_EQ(corner, 180) << "column " << x;
        else
            EXPECT_EQ(corner, a[static_cast<std::size_t>(40 * w + x)]) << "column " << x;
    }
    // A buffer smaller than the frame is refused with 0, and nothing is drawn.
    std::vector<std::uint8_t> small(10);
    EXPECT_EQ(TestPattern::Draw(kFourCC_I420, w, h, TestPatternInfo{}, small.data(), small.size()), 0u);
    // An unsupported compression and an odd width both give a size of 0.
    EXPECT_EQ(TestPattern::FrameBytes(BI_RGB, w, h), 0u);
    EXPECT_EQ(TestPattern::FrameBytes(kFourCC_I420, 351, 288), 0u);
}

TEST(TestPattern, FrameNumberSurvivesLossyCoding)
{
    CMjpegDecoder decoder;
    for (const auto& s : kSizes) {
        std::vector<std::uint8_t> frame(TestPattern::FrameBytes(kFourCC_I420, s.w, s.h));
        TestPattern::Draw(kFourCC_I420, s.w, s.h, TestPatternInfo{0xA5C3, "Zhang", 1700000000}, frame.data(),
                          frame.size());
        // Encodes the I420 frame as JPEG, passing 30 as the last argument, and then decodes it
        // back to I420 at the same size.
        const auto jpeg = qv::test::EncodeJpeg(frame.data(), s.w, s.h, 30);
        std::vector<std::uint8_t> decoded(frame.size());
        ASSERT_TRUE(decoder.DecodeToI420(jpeg.data(), jpeg.size(), s.w, s.h, decoded.data(), decoded.size()));
        EXPECT_EQ(TestPattern::ReadFrameNumber(decoded.data(), s.w, s.h, s.w), 0xA5C3) << s.w << "x" << s.h;
    }
}

TEST(TestPattern, GreyBandIsNotReadAsANumber)
{
    std::vector<std::uint8_t> grey(176 * 144, 128);
    // A flat mid-grey plane carries no marks, so the reader reports -1, as it does for a null
    // plane.
    EXPECT_EQ(TestPattern::ReadFrameNumber(grey.data(), 176, 144, 176), -1);
    EXPECT_EQ(TestPattern::ReadFrameNumber(nullptr, 176, 144, 176), -1);
}

// The size a test asks for, and the compression and bit depth the capture must negotiate for it.
struct OpenCase {
    int width, height;
    DWORD compression;
    WORD bits;
};
// Used both for the instantiated test names and for printed parameters. The result holds only
// digits and 'x', which gtest accepts in a name.
std::string OpenCaseName(const OpenCase& c)
{
    return std::to_string(c.width) + "x" + std::to_string(c.height);
}
// The gtest printer hook, so a failing case prints as its size.
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << OpenCaseName(c);
}

// An empty device layer: the test-pattern camera is the only device.
class TestPatternCapture : public testing::TestWithParam<OpenCase> {
protected:
    // No device is added, so the test-pattern camera is the only entry the recorder lists.
    CV4l2VirtualIo noCameras;
};

TEST_P(TestPatternCapture, OpensNegotiatesAndStreamsNumberedFrames)
{
    const OpenCase& c = GetParam();
    // Set before the recorder is built, so the camera draws this name from its first frame on.
    CTestPatternCamera::SetMemberName("Alice");
    CCaptureRecorder capture(&noCameras);
    ASSERT_EQ(capture.DevicesCount(), 1);
    char name[64];
    ASSERT_GT(capture.DevicesName(0, name, sizeof name), 0);
    EXPECT_STREQ(name, CTestPatternCamera::kCardName);

    // Turned on before StartCapture, so the first frames are kept as well.
    capture.KeepFrames(true);
    const ST_CAPTURE_PARAM param{0, c.width, c.height, 0, 0};
    ASSERT_EQ(capture.StartCapture(&param), 1);
    EXPECT_EQ(capture.CaptureParam().frameRate, 15);
    // The frame time for 15 frames per second in 100-ns units: 10,000,000 / 15 truncates to
    // 666,666.
    EXPECT_EQ(capture.Negotiation().format.frameTime, 666666);
    const BITMAPINFOHEADER& f = capture.CaptureFormat();
    EXPECT_EQ(f.biWidth, c.width);
    EXPECT_EQ(f.biHeight, c.height);
    EXPECT_EQ(f.biCompression, c.compression);
    EXPECT_EQ(f.biBitCount, c.bits);
    // Whole-frame size: 640x480 at 16 bits gives 614,400 bytes, and 352x288 at 12 bits gives
    // 152,064.
    EXPECT_EQ(f.biSizeImage, static_cast<DWORD>(c.width * c.height * c.bits / 8));
    EXPECT_EQ(capture.GetSizeCount(), 7);

    // Waits for at least four frames. More may arrive before StopCapture, so the loop below runs
    // over all kept frames.
    ASSERT_TRUE(capture.WaitFrames(4));
    capture.StopCapture();
    const auto frames = capture.Kept();
    ASSERT_GE(frames.size(), 4u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].size(), f.biSizeImage);
        const auto y = Luma(c.compression, frames[i], c.width, c.height);
        // Frame i must carry number i, so the numbering starts at 0 on each open and no kept frame
        // is skipped.
        EXPECT_EQ(TestPattern::ReadFrameNumber(y.data(), c.width, c.height, c.width), static_cast<int>(i));
    }
    EXPECT_EQ(capture.CaptureResult(), kCaptureRunning);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TestPatternCapture,
                         testing::Values(OpenCase{640, 480, kFourCC_YUY2, 16}, OpenCase{352, 288, kFourCC_I420, 12},
                                         OpenCase{800, 600, kFourCC_YUY2, 16}, OpenCase{176, 144, kFourCC_I420, 12}),
                         [](const testing::TestParamInfo<OpenCase>& info) { return OpenCaseName(info.param); });

// With one fake camera that offers only YUYV 640x480, the pattern comes after it at index 1. Two
// recorders opening index 1 must both stream, and the real camera must stay closed.
TEST(TestPatternCaptureList, TestPatternIsListedLastAndOpensTwice)
{
    CV4l2VirtualIo io;
    auto camera = std::make_shared<CFakeV4l2Device>("USB Camera");
    camera->AddFormat(V4L2_PIX_FMT_YUYV, {{640, 480}});
    io.AddDevice("/dev/video0", camera);
    CCaptureRecorder a(&io), b(&io);
    ASSERT_EQ(a.DevicesCount(), 2);
    char name[64];
    a.DevicesName(1, name, sizeof name);
    EXPECT_STREQ(name, CTestPatternCamera::kCardName);
    const ST_CAPTURE_PARAM param{1, 320, 240, 30, 0};
    ASSERT_EQ(a.StartCapture(&param), 1);
    ASSERT_EQ(b.StartCapture(&param), 1) << "every open gets a camera of its own";
    EXPECT_TRUE(a.WaitFrames(2));
    EXPECT_TRUE(b.WaitFrames(2));
    EXPECT_FALSE(camera->IsOpen());
}

}  // namespace
