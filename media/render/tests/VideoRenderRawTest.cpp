// The local preview: capture frames converted, stamped and drawn into the window, saved
// on request and handed to a frame sink; and the preview QuvelanVCapAddPreview makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media/devices/DSCapture.h"
#include "media/imgfx/ImgFx.h"
#include "media/render/RenderRegistry.h"
#include "media/render/SnapshotBmp.h"
#include "media/render/VideoRenderRaw.h"
#include "media/render/tests/RenderTestKit.h"
#include "media/video/IVideoFrameSink.h"
#include "media/video/QuvelanV.h"
#include "media/video/VideoCapEncDS.h"

using namespace rendertest;

namespace {

// Every fixture frame uses this size. A snapshot of it is 54 header bytes plus 144 rows of 176 * 3
// = 528 bytes, and 528 needs no row padding, which gives the 76086 checked further down.
constexpr int kW = 176;
constexpr int kH = 144;

// Builds one I420 capture frame with the test pattern and `number` drawn in, so a drawn picture
// can be identified afterwards through Picture::Number().
std::vector<BYTE> PatternI420(std::uint32_t number)
{
    std::vector<BYTE> frame(TestPattern::FrameBytes(kFourCC_I420, kW, kH));
    TestPattern::Draw(kFourCC_I420, kW, kH, TestPatternInfo{number, "Carol", 0}, frame.data(), frame.size());
    return frame;
}

// Each test gets its own temporary directory, named from the process id and the test name, so that
// concurrent runs do not share files.
class RawPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir =
            std::filesystem::temp_directory_path() / ("qv_raw_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        // The preview is started against `input` before every test; Start reports success as 1,
        // and the assert ends the test at once if it fails.
        ASSERT_EQ(preview.Start(input), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Draws pattern frame `number` and returns the picture the window got.
    Picture Show(std::uint32_t number)
    {
        // Show relies on WriteData drawing before it returns: the window must hold exactly one
        // more picture straight after the call.
        const std::vector<BYTE> frame = PatternI420(number);
        const size_t before = window.Pictures().size();
        EXPECT_EQ(preview.WriteData(frame.data(), static_cast<int>(frame.size())), 1);
        EXPECT_EQ(window.Pictures().size(), before + 1);
        return window.Pictures().back();
    }

    // A 24-bit BMP of one colour.
    std::string Logo(const char* name, int w, int h, BYTE b, BYTE g, BYTE r)
    {
        // Pixels are filled in blue, green, red order with the fourth byte of each left at zero,
        // and are then handed to SnapshotBmp::Write as a 32-bit BI_RGB picture.
        std::vector<BYTE> rgb32(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < rgb32.size(); i += 4) {
            rgb32[i] = b;
            rgb32[i + 1] = g;
            rgb32[i + 2] = r;
        }
        const std::string path = (dir / name).string();
        EXPECT_TRUE(SnapshotBmp::Write(path.c_str(), MakeFormat(w, h, BI_RGB, 32), rgb32.data(),
                                       static_cast<int>(rgb32.size())));
        return path;
    }

    // Returns the pixel at (x, y) in a drawn picture: rows are `stride` bytes apart and each pixel
    // takes 4 bytes, so [1] is green and [2] is red.
    static const BYTE* At(const Picture& p, int x, int y)
    {
        return &p.rgb32[static_cast<size_t>(y) * p.stride + x * 4];
    }

    FakeWindow window;
    // `preview` keeps the window's address, so `window` is declared first and is therefore
    // constructed before it.
    CVideoRenderRaw preview{&window};
    // The input is declared as I420 at 12 bits per pixel, the same layout PatternI420 produces.
    BITMAPINFOHEADER input = MakeFormat(kW, kH, kFourCC_I420, 12);
    std::filesystem::path dir;
};

}  // namespace

TEST_F(RawPreviewTest, ConvertsAndDrawsCaptureFrames)
{
    BITMAPINFOHEADER out;
    // The output is always 32-bit BI_RGB at the capture size, whatever the input format is.
    ASSERT_EQ(preview.GetFormat(&out), 1);
    EXPECT_EQ(out.biWidth, kW);
    EXPECT_EQ(out.biHeight, kH);
    EXPECT_EQ(out.biBitCount, 32);
    EXPECT_EQ(out.biCompression, BI_RGB);
    for (std::uint32_t n : {7u, 8u, 1234u})
        EXPECT_EQ(Show(n).Number(), static_cast<int>(n));
}

TEST_F(RawPreviewTest, RefusesFramesOfAnotherLengthOrWhenOff)
{
    const std::vector<BYTE> frame = PatternI420(1);
    // A length one byte short or one byte long is refused with 0, so WriteData accepts only the
    // exact frame size.
    for (int delta : {-1, 1})
        EXPECT_EQ(preview.WriteData(frame.data(), static_cast<int>(frame.size()) + delta), 0);
    // Disabled rendering and a stopped preview both refuse frames; the later empty check shows
    // none of these three calls drew anything.
    preview.EnableRender(0);
    EXPECT_EQ(preview.WriteData(frame.data(), static_cast<int>(frame.size())), 0);
    preview.EnableRender(1);
    preview.Stop();
    EXPECT_EQ(preview.WriteData(frame.data(), static_cast<int>(frame.size())), 0);
    EXPECT_TRUE(window.Pictures().empty());
    // Starting again after Stop brings the preview back to normal drawing.
    EXPECT_EQ(preview.Start(input), 1);
    EXPECT_EQ(Show(2).Number(), 2);
}

TEST(RawPreview, NoWindowStartsNothing)
{
    CVideoRenderRaw preview(nullptr);
    // With no window, Start fails with 0 and frames written afterwards are refused as well.
    EXPECT_EQ(preview.Start(MakeFormat(kW, kH, kFourCC_I420, 12)), 0);
    const std::vector<BYTE> frame = PatternI420(1);
    EXPECT_EQ(preview.WriteData(frame.data(), static_cast<int>(frame.size())), 0);
}

TEST_F(RawPreviewTest, EmptyDrawRectangleIsWidened)
{
    // An empty rectangle, with left equal to right and top equal to bottom, is stored one pixel
    // wider and taller (10 becomes 11), and the drawn picture uses the widened rectangle.
    const VideoRect r{10, 10, 10, 10};
    EXPECT_EQ(preview.SetDrawRect(&r), 1);
    const VIDEO_RECT& stored = preview.DrawRect();
    EXPECT_EQ(stored.left, 10);
    EXPECT_EQ(stored.right, 11);
    EXPECT_EQ(stored.bottom, 11);
    const Picture p = Show(1);
    EXPECT_EQ(p.dest.right, 11);
    EXPECT_EQ(p.dest.bottom, 11);
}

// The caption, the placed logo and the positioned overlays change the pixels they cover;
// removing them gives the plain picture back.
TEST_F(RawPreviewTest, OverlaysAreStampedAndRemoved)
{
    // The plain picture of frame 5 is the reference that every overlay is compared against once it
    // has been removed.
    const Picture plain = Show(5);
    const std::string red = Logo("red.bmp", 16, 16, 0, 0, 255);

    EXPECT_EQ(preview.SetLogo(red.c_str(), LOGO_TOP_LEFT), 1);
    const Picture logo = Show(5);
    // Pixel (4, 4) lies inside the 16x16 logo placed at the top-left corner, so it reads pure red.
    EXPECT_EQ(At(logo, 4, 4)[2], 255);
    EXPECT_EQ(At(logo, 4, 4)[1], 0);
    // Setting the same logo with LOGO_AT_POSITION leaves the picture plain.
    EXPECT_EQ(preview.SetLogo(red.c_str(), LOGO_AT_POSITION), 1);
    EXPECT_EQ(Show(5).rgb32, plain.rgb32);
    // A logo file that does not exist is still accepted with 1, but nothing is stamped.
    EXPECT_EQ(preview.SetLogo((dir / "missing.bmp").c_str(), LOGO_TOP_LEFT), 1);
    EXPECT_EQ(Show(5).rgb32, plain.rgb32);

    EXPECT_EQ(preview.AddLogo(red.c_str(), 100, 40), 1);
    const Picture placed = Show(5);
    // The logo added at (100, 40) covers pixel (104, 44), 4 pixels into it; adding a null path at
    // the same spot removes it again.
    EXPECT_EQ(At(placed, 104, 44)[2], 255);
    EXPECT_EQ(preview.AddLogo(nullptr, 100, 40), 1);
    EXPECT_EQ(Show(5).rgb32, plain.rgb32);

    // Text and caption change pixels, and passing null for either one restores the plain picture.
    EXPECT_EQ(preview.AddText("Hello", 20, 20), 1);
    EXPECT_NE(Show(5).rgb32, plain.rgb32);
    EXPECT_EQ(preview.AddText(nullptr, 20, 20), 1);
    EXPECT_EQ(Show(5).rgb32, plain.rgb32);

    EXPECT_EQ(preview.SetText("Caption"), 1);
    EXPECT_NE(Show(5).rgb32, plain.rgb32);
    EXPECT_EQ(preview.SetText(nullptr), 1);
    EXPECT_EQ(Show(5).rgb32, plain.rgb32);
}

TEST_F(RawPreviewTest, SnapshotSavesTheNextDrawnFrame)
{
    const std::filesystem::path file = dir / "preview.bmp";
    // Snapshot returns 1 at once but writes nothing yet; the file appears only after the next
    // drawn frame.
    EXPECT_EQ(preview.Snapshot(file.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    const Picture shown = Show(3);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 76086u);
    std::filesystem::remove(file);
    Show(4);
    // Each request saves just one frame, so the next Show writes no file.
    EXPECT_FALSE(std::filesystem::exists(file));  // one frame per request
    (void)shown;
}

TEST_F(RawPreviewTest, FrameSinkGetsTheDrawnPicture)
{
    struct Sink : IVideoFrameSink {
        std::vector<int> numbers;
        void OnVideoFrame(void* user, int width, int height, const BYTE* picture, int size) override
        {
            // The user pointer is the sink itself, and each picture is the full width * height * 4
            // bytes.
            EXPECT_EQ(user, this);
            EXPECT_EQ(size, width * height * 4);
            // Bottom-up RGB32 as drawn: read it top row first.
            const int stride = width * 4;
            std::vector<BYTE> upright(static_cast<size_t>(size));
            // Row r of `upright` is copied from row height - 1 - r of the bottom-up picture.
            for (int r = 0; r < height; ++r)
                std::copy(picture + static_cast<size_t>(height - 1 - r) * stride,
                          picture + static_cast<size_t>(height - r) * stride, upright.begin() + r * stride);
            // The pattern number is read back from the luma of the upright picture.
            const std::vector<BYTE> y = LumaOf(upright.data(), width, height, stride);
            numbers.push_back(TestPattern::ReadFrameNumber(y.data(), width, height, width));
        }
    } sink;
    preview.SetSink(&sink, &sink);
    Show(21);
    Show(22);
    EXPECT_EQ(sink.numbers, (std::vector<int>{21, 22}));
}

// The preview QuvelanVCapAddPreview makes once the renderer library is in: the test-pattern
// camera's frames appear in the window.
TEST(RawPreview, CapturePreviewDrawsIntoTheWindow)
{
    // The renderer previews are installed first, so that QuvelanVCapAddPreview has a preview to
    // create.
    VIDEORenderInstallPreviews();
    ST_CAPENC_PARAM p{};
    p.nDevice = CDSCapture::GetDevicesCount() - 1;  // the test pattern is listed last
    p.nWidth = kW;
    p.nHeight = kH;
    p.nCodec = 0;
    p.nFrameRate = 25;
    p.nVBRQuqlity = 60;
    p.nBitRate = 200000;
    p.nKeyFrameInterval = 5;
    p.nComplexity = 1;
    struct Frames {
        // Encoded frames are not examined here, so the callback ignores them.
        static void Callback(void*, const char*, int, int) {}
    };
    CDSCapture* capture = QuvelanVCapCreate(&p, nullptr, &Frames::Callback);
    ASSERT_NE(capture, nullptr);
    FakeWindow window;
    // A non-zero id means the preview was added.
    const int id = QuvelanVCapAddPreview(capture, &window);
    EXPECT_NE(id, 0);
    ASSERT_TRUE(window.WaitPictures(3));
    BITMAPINFOHEADER format;
    EXPECT_EQ(QuvelanVCapGetPreviewFormat(capture, id, &format), 1);
    EXPECT_EQ(format.biBitCount, 32);
    // The preview is removed before the capture is destroyed; QuvelanVCapDestroy takes the address
    // of the pointer.
    EXPECT_EQ(QuvelanVCapRemovePreview(capture, id), 1);
    EXPECT_EQ(QuvelanVCapDestroy(&capture), 1);
    const std::vector<int> numbers = window.Numbers();
    ASSERT_GE(numbers.size(), 3u);
    // The pattern numbers must rise strictly, so pictures arrive in capture order and no frame is
    // drawn twice.
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_GT(numbers[i], numbers[i - 1]);
}
