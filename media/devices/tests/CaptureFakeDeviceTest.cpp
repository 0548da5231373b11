// The capture code against a fake device-file layer: the device list, the format the
// device is set to, raw and motion-JPEG frames as OnCaptureData sees them, a device that
// goes away while streaming, and rebuilding the format.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "common/testing/TraceCapture.h"
#include "common/testing/WaitUntil.h"
#include "media/devices/DSCapture.h"
#include "media/devices/TestPattern.h"
#include "media/devices/TestPatternCamera.h"
#include "media/devices/V4l2VirtualIo.h"
#include "media/devices/tests/CaptureRecorder.h"
#include "media/devices/tests/FakeV4l2Device.h"

namespace {

// MJPEG, I420 and YUYV at 352x288 and 640x480, plus MJPEG at 1280x720. The format tests check
// which of them is chosen for each size.
std::shared_ptr<CFakeV4l2Device> Webcam(const char* name = "USB Camera")
{
    auto d = std::make_shared<CFakeV4l2Device>(name);
    d->AddFormat(V4L2_PIX_FMT_MJPEG, {{1280, 720}, {640, 480}});
    d->AddFormat(V4L2_PIX_FMT_YUV420, {{352, 288}, {640, 480}});
    d->AddFormat(V4L2_PIX_FMT_YUYV, {{352, 288}, {640, 480}});
    d->AddInput({"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0});
    return d;
}

// A whole test-pattern frame numbered n, sized for the format by TestPattern::FrameBytes.
std::vector<std::uint8_t> PatternFrame(DWORD compression, int w, int h, std::uint32_t n)
{
    std::vector<std::uint8_t> frame(TestPattern::FrameBytes(compression, w, h));
    TestPattern::Draw(compression, w, h, TestPatternInfo{n, "Fake", 1700000000}, frame.data(), frame.size());
    return frame;
}

class CaptureFake : public testing::Test {
protected:
    CV4l2VirtualIo io;
};

TEST_F(CaptureFake, ListsCaptureDevicesInNodeOrderThenTheTestPattern)
{
    io.AddDevice("/dev/video0", Webcam("USB Camera"));
    auto metadata = std::make_shared<CFakeV4l2Device>("USB Camera metadata");
    metadata->SetCaptureCapable(false);
    io.AddDevice("/dev/video1", metadata);
    io.AddDevice("/dev/video2", Webcam("Capture Card"));

    // The static device list reads the process-wide layer. All calls run between installing this
    // one and clearing it, and the checks come after, so no check runs with the global still set.
    SetDefaultV4l2Io(&io);
    const int count = CDSCapture::GetDevicesCount();
    char names[3][64] = {};
    for (int i = 0; i < 3; ++i)
        CDSCapture::GetDevicesName(i, names[i], sizeof names[i]);
    char tight[16];
    // The buffer must hold the name and its terminator. Success returns the name length, failure
    // returns 0.
    const int tooLong = CDSCapture::GetDevicesName(0, tight, 10);  // "USB Camera" needs 11 bytes
    const int fits = CDSCapture::GetDevicesName(0, tight, 11);
    // Index 2 is the test pattern, so 3 is past the list.
    const int past = CDSCapture::GetDevicesName(3, tight, 10);
    SetDefaultV4l2Io(nullptr);

    EXPECT_EQ(count, 3) << "the metadata node is not a camera";
    EXPECT_STREQ(names[0], "USB Camera");
    EXPECT_STREQ(names[1], "Capture Card");
    EXPECT_STREQ(names[2], CTestPatternCamera::kCardName);
    EXPECT_EQ(tooLong, 0);
    EXPECT_EQ(fits, 10);
    EXPECT_EQ(past, 0);
    EXPECT_FALSE(metadata->IsOpen()) << "listing closes what it opened";
}

// A rate below 1 is expected to reach the device as 15 frames/s.
struct FormatCase {
    int width, height, rate;
    std::uint32_t devicePixelFormat;
    DWORD compression;
    WORD bits;
};
// Gives names such as 640x480At25, used both as the test name and when gtest prints the parameter.
std::string FormatCaseName(const FormatCase& c)
{
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "At" + std::to_string(c.rate);
}
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << FormatCaseName(c);
}

class CaptureFakeFormat : public CaptureFake, public testing::WithParamInterface<FormatCase> {};

TEST_P(CaptureFakeFormat, SetsTheNegotiatedFormatAndDeliversWholeFrames)
{
    const FormatCase& c = GetParam();
    auto cam = Webcam();
    io.AddDevice("/dev/video0", cam);
    CCaptureRecorder capture(&io);
    const ST_CAPTURE_PARAM param{0, c.width, c.height, c.rate, 0};
    ASSERT_EQ(capture.StartCapture(&param), 1);
    // 640x480 is expected as YUYV and 352x288 as YUV420, although MJPEG is listed first for
    // 640x480.
    const v4l2_pix_format set = cam->CurrentFormat();
    EXPECT_EQ(set.pixelformat, c.devicePixelFormat);
    EXPECT_EQ(static_cast<int>(set.width), c.width);
    EXPECT_EQ(static_cast<int>(set.height), c.height);
    EXPECT_EQ(cam->TimePerFrame().numerator, 1u);
    // The device's frame interval is 1 / rate, with rates below 1 taken as 15.
    EXPECT_EQ(cam->TimePerFrame().denominator, static_cast<std::uint32_t>(c.rate < 1 ? 15 : c.rate));
    EXPECT_TRUE(cam->Streaming());
    EXPECT_EQ(capture.CaptureFormat().biCompression, c.compression);
    EXPECT_EQ(capture.CaptureFormat().biBitCount, c.bits);

    const auto frame = PatternFrame(c.compression, c.width, c.height, 77);
    cam->PushFrame(frame);
    auto shortFrame = frame;
    shortFrame.resize(frame.size() / 2);
    cam->PushFrame(shortFrame);  // a truncated frame is not passed on
    cam->PushFrame(frame);
    // Waiting for three dequeues as well shows the short frame was taken from the device and
    // dropped, not left queued.
    ASSERT_TRUE(capture.WaitFrames(2));
    ASSERT_TRUE(qv::test::WaitUntil([&] { return cam->FramesDequeued() == 3; }));
    capture.StopCapture();
    EXPECT_EQ(capture.Frames(), 2);
    EXPECT_EQ(capture.Last(), frame);
    // Stopping closes the device handle.
    EXPECT_FALSE(cam->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureFakeFormat,
                         testing::Values(FormatCase{640, 480, 25, V4L2_PIX_FMT_YUYV, kFourCC_YUY2, 16},
                                         FormatCase{352, 288, 30, V4L2_PIX_FMT_YUV420, kFourCC_I420, 12},
                                         FormatCase{352, 288, 0, V4L2_PIX_FMT_YUV420, kFourCC_I420, 12}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return FormatCaseName(info.param); });

TEST_F(CaptureFake, MjpegOnlyCameraDeliversDecodedI420)
{
    auto cam = std::make_shared<CFakeV4l2Device>("MJPEG Camera");
    cam->AddFormat(V4L2_PIX_FMT_MJPEG, {{320, 240}, {640, 480}});
    io.AddDevice("/dev/video0", cam);
    CCaptureRecorder capture(&io);
    const ST_CAPTURE_PARAM param{0, 320, 240, 25, 0};
    ASSERT_EQ(capture.StartCapture(&param), 1);
    EXPECT_EQ(cam->CurrentFormat().pixelformat, V4L2_PIX_FMT_MJPEG);
    // The camera offers only MJPEG, so negotiation reaches kYuvAnyFormat. The capture then
    // advertises I420 of 320 × 240 × 3 / 2 = 115,200 bytes and decodes every frame into it.
    EXPECT_EQ(capture.Negotiation().step, NegotiationStep::kYuvAnyFormat);
    EXPECT_EQ(capture.CaptureFormat().biCompression, kFourCC_I420);
    EXPECT_EQ(capture.CaptureFormat().biSizeImage, 320u * 240 * 3 / 2);

    const auto picture = PatternFrame(kFourCC_I420, 320, 240, 4242);
    const auto jpeg = qv::test::EncodeJpeg(picture.data(), 320, 240, 85);
    auto broken = jpeg;
    broken.resize(broken.size() / 3);
    cam->PushFrame({0xFF, 0xD8, 0x00, 0x01, 0x02});                                                  // not a picture
    cam->PushFrame(qv::test::EncodeJpeg(PatternFrame(kFourCC_I420, 640, 480, 1).data(), 640, 480));  // wrong size
    cam->PushFrame(jpeg);
    ASSERT_TRUE(capture.WaitFrames(1));
    auto decoded = capture.Last();
    ASSERT_EQ(decoded.size(), picture.size());
    // The pattern's frame number survives JPEG coding. PSNR above 30 dB is required for the luma
    // plane and for both chroma planes together (320 × 240 / 2 bytes).
    EXPECT_EQ(TestPattern::ReadFrameNumber(decoded.data(), 320, 240, 320), 4242);
    EXPECT_GT(qv::test::Psnr(decoded.data(), picture.data(), 320 * 240), 30.0);
    EXPECT_GT(qv::test::Psnr(decoded.data() + 320 * 240, picture.data() + 320 * 240, 320 * 240 / 2), 30.0);

    cam->PushFrame(broken);  // truncated: libjpeg fills the rest, the frame still has its size
    cam->PushFrame(jpeg);
    // All five pushed frames have been dequeued before the length check, the two rejected ones
    // included.
    ASSERT_TRUE(qv::test::WaitUntil([&] { return cam->FramesDequeued() == 5; }));
    ASSERT_TRUE(capture.WaitFrames(2));
    capture.StopCapture();
    // Each delivered frame, the truncated one included, has the full I420 size.
    for (long length : capture.Lengths())
        EXPECT_EQ(length, 320 * 240 * 3 / 2);
}

// Rows numbered in their first byte; `line` bytes of picture, `stride` bytes apart.
std::vector<std::uint8_t> NumberedRows(int rows, std::size_t line, std::size_t stride)
{
    // Padding bytes keep 0xEE, so any left in the output stands out.
    std::vector<std::uint8_t> frame(stride * static_cast<std::size_t>(rows), 0xEE);
    for (int r = 0; r < rows; ++r)
        std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(stride * r), line, r);
    return frame;
}

TEST_F(CaptureFake, RgbRowsArriveBottomUpAsInABitmap)
{
    auto cam = std::make_shared<CFakeV4l2Device>("RGB Camera");
    cam->AddFormat(V4L2_PIX_FMT_BGR24, {{160, 120}});
    io.AddDevice("/dev/video0", cam);
    CCaptureRecorder capture(&io);
    const ST_CAPTURE_PARAM param{0, 160, 120, 25, 0};
    ASSERT_EQ(capture.StartCapture(&param), 1);
    // BGR24 from the device is advertised as BI_RGB at 24 bits, the byte order of a bitmap.
    EXPECT_EQ(capture.CaptureFormat().biCompression, BI_RGB);
    EXPECT_EQ(capture.CaptureFormat().biBitCount, 24);
    cam->PushFrame(NumberedRows(120, 160 * 3, 160 * 3));
    ASSERT_TRUE(capture.WaitFrames(1));
    const auto got = capture.Last();
    ASSERT_EQ(got.size(), 160u * 120 * 3);
    EXPECT_EQ(got[0], 119) << "the first row delivered is the picture's bottom row";
    EXPECT_EQ(got[got.size() - 1], 0);
}

TEST_F(CaptureFake, PaddedRowsArrivePacked)
{
    auto cam = std::make_shared<CFakeV4l2Device>("Padded Camera");
    cam->AddFormat(V4L2_PIX_FMT_YUYV, {{176, 144}});
    // 32 padding bytes after each 352-byte row give a 384-byte stride.
    cam->SetRowPadding(32);
    io.AddDevice("/dev/video0", cam);
    CCaptureRecorder capture(&io);
    const ST_CAPTURE_PARAM param{0, 176, 144, 25, 0};
    ASSERT_EQ(capture.StartCapture(&param), 1);
    // The advertised size is packed: 176 × 144 × 2 = 50,688 bytes.
    EXPECT_EQ(capture.CaptureFormat().biSizeImage, 176u * 144 * 2);
    cam->PushFrame(NumberedRows(144, 176 * 2, 176 * 2 + 32));
    ASSERT_TRUE(capture.WaitFrames(1));
    EXPECT_EQ(capture.Last(), NumberedRows(144, 176 * 2, 176 * 2)) << "no padding byte (0xEE) is left";
}

TEST_F(CaptureFake, DeviceThatDisappearsEndsCaptureWithAnError)
{
    qv::test::TraceCapture trace;
    auto cam = Webcam();
    io.AddDevice("/dev/video0", cam);
    CCaptureRecorder capture(&io);
    const ST_CAPTURE_PARAM param{0, 640, 480, 25, 0};
    ASSERT_EQ(capture.StartCapture(&param), 1);
    cam->PushFrame(PatternFrame(kFourCC_YUY2, 640, 480, 1));
    ASSERT_TRUE(capture.WaitFrames(1));

    // Unplug makes the fake fail during streaming. Removing the node keeps later listings from
    // finding it again.
    cam->Unplug();
    io.RemoveDevice("/dev/video0");
    ASSERT_TRUE(capture.WaitEnd()) << "the streaming thread notices";
    EXPECT_EQ(capture.End(), kCaptureDeviceLost);
    EXPECT_EQ(capture.CaptureResult(), kCaptureDeviceLost);
    EXPECT_TRUE(trace.Contains("Capture device lost!"));
    // Everything after it answers without hanging.
    int size[2];
    // Every call after the loss has to return. The set reports 1 and the read reports 0.
    EXPECT_EQ(capture.SetVideoColor(CDSCapture::kBrightness, 10), 1);
    EXPECT_EQ(capture.GetVideoColor(CDSCapture::kBrightness, size), 0);
    const ST_CAPTURE_PARAM again{0, 352, 288, 25, 0};
    EXPECT_EQ(capture.SetFormat(&again), 0) << "the rebuild fails and says so";
    capture.StopCapture();
    EXPECT_FALSE(capture.IsCapturing());
    // The removed node leaves only the test pattern in the list.
    EXPECT_EQ(capture.DevicesCount(), 1) << "only the test pattern is left";
}

TEST_F(CaptureFake, SetFormatRebuildsOnTheSameDeviceAndReturnsTheRebuildResult)
{
    auto cam = Webcam();
    io.AddDevice("/dev/video0", cam);
    CCaptureRecorder capture(&io);
    const ST_CAPTURE_PARAM none{0, 352, 288, 25, 0};
    EXPECT_EQ(capture.SetFormat(&none), 0) << "nothing open yet";

    const ST_CAPTURE_PARAM vga{0, 640, 480, 25, 0};
    ASSERT_EQ(capture.StartCapture(&vga), 1);
    // Rate −1 becomes the default of 15 frames/s, both in CaptureParam and on the device.
    const ST_CAPTURE_PARAM cif{0, 352, 288, -1, 0};
    ASSERT_EQ(capture.SetFormat(&cif), 1);
    EXPECT_EQ(cam->CurrentFormat().pixelformat, V4L2_PIX_FMT_YUV420);
    EXPECT_EQ(cam->CurrentFormat().width, 352u);
    EXPECT_EQ(capture.CaptureParam().frameRate, 15);
    EXPECT_EQ(cam->TimePerFrame().denominator, 15u);
    cam->PushFrame(PatternFrame(kFourCC_I420, 352, 288, 9));
    ASSERT_TRUE(capture.WaitFrames(1));

    // A size the device has no format for: the rebuild fails, and SetFormat says so.
    const ST_CAPTURE_PARAM odd{0, 402, 302, 25, 0};
    // 402x302 is in no format list, so the rebuild fails.
    EXPECT_EQ(capture.SetFormat(&odd), 0);

    // Another device: stop and start.
    const ST_CAPTURE_PARAM pattern{1, 320, 240, 25, 0};
    // Index 1 is the test pattern, which follows the one webcam. SetFormat stops the webcam,
    // closing its handle, and starts the pattern, which produces frames with nothing pushed.
    ASSERT_EQ(capture.SetFormat(&pattern), 1);
    EXPECT_FALSE(cam->IsOpen());
    EXPECT_TRUE(capture.WaitFrames(3));
}

TEST_F(CaptureFake, StartFailsCleanlyForAMissingDeviceOrAnUnusableSize)
{
    qv::test::TraceCapture trace;
    CCaptureRecorder capture(&io);
    const ST_CAPTURE_PARAM missing{5, 640, 480, 25, 0};
    // No node is registered yet, so the list holds only the test pattern at index 0, and index 5
    // does not exist.
    EXPECT_EQ(capture.StartCapture(&missing), 0);
    EXPECT_TRUE(trace.Contains("<CDSCapture::StartCapture>,Init device failed!"));

    auto cam = Webcam();
    io.AddDevice("/dev/video0", cam);
    const ST_CAPTURE_PARAM odd{0, 402, 302, 25, 0};
    // The failed size ends the start after the device was opened, and the handle is closed again.
    EXPECT_EQ(capture.StartCapture(&odd), 0);
    EXPECT_TRUE(trace.Contains("<CDSCapture::BuildPreviewGraph>,SetValidFormat failed!"));
    EXPECT_TRUE(trace.Contains("<CDSCapture::StartCapture>,BuildPreviewGraph failed end ===!"));
    EXPECT_FALSE(cam->IsOpen());
}

}  // namespace
