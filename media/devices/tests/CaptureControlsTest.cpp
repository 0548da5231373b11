// Device controls of an open capture: inputs through the crossbar, the standard-size
// probe, picture controls on the 0..50 scale, TV-standard families and the control list.

#include <gtest/gtest.h>

#include "media/devices/DSCapture.h"
#include "media/devices/V4l2VirtualIo.h"
#include "media/devices/tests/CaptureRecorder.h"
#include "media/devices/tests/FakeV4l2Device.h"

namespace {

// The fake card has YUYV at 320x240 and 640x480 and three inputs with the tuner first. Its
// controls take the fields id, name, minimum, maximum, step, default and current value. Contrast,
// saturation and hue start away from their defaults (10 of 64, 90 of 50, 40 of 0), so setting,
// reading back and restoring are visible. Gamma has the one-value range 100..100.
class Controls : public testing::Test {
protected:
    std::shared_ptr<CFakeV4l2Device> Card()
    {
        auto d = std::make_shared<CFakeV4l2Device>("Capture Card");
        d->AddFormat(V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}});
        d->AddInput({"Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_ALL});
        d->AddInput({"Composite1", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL});
        d->AddInput({"S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL});
        d->AddControl({V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 1, 128, 128});
        d->AddControl({V4L2_CID_CONTRAST, "Contrast", 0, 127, 1, 64, 10});
        d->AddControl({V4L2_CID_SATURATION, "Saturation", 0, 100, 1, 50, 90});
        d->AddControl({V4L2_CID_HUE, "Hue", -180, 180, 1, 0, 40});
        d->AddControl({V4L2_CID_GAMMA, "Gamma", 100, 100, 1, 100, 100});
        d->AddControl({V4L2_CID_AUTOBRIGHTNESS, "Brightness, Automatic", 0, 1, 1, 0, 0, V4L2_CTRL_TYPE_BOOLEAN});
        return d;
    }
    // The fields are device index, width, height, frame rate and input. The default input 99 is
    // past the card's three inputs.
    int Start(CDSCapture& capture, int input = 99, int width = 640, int height = 480)
    {
        const ST_CAPTURE_PARAM param{0, width, height, 25, input};
        return capture.StartCapture(&param);
    }
    // Each test registers its devices here and hands this layer to CCaptureRecorder.
    CV4l2VirtualIo io;
};

TEST_F(Controls, NothingOpenAnswersZero)
{
    CCaptureRecorder capture(&io);
    int v = 0, out[2] = {0, 0};
    // With nothing open, every control call answers 0, GetSize answers -1 and the control list is
    // empty.
    EXPECT_EQ(capture.GetInputCount(), 0);
    EXPECT_EQ(capture.SelectInput(0), 0);
    EXPECT_EQ(capture.SetVideoColor(1, 10), 0);
    EXPECT_EQ(capture.GetVideoColor(1, &v), 0);
    EXPECT_EQ(capture.SetTVFormat(1), 0);
    EXPECT_EQ(capture.GetTVFormat(&v), 0);
    EXPECT_EQ(capture.ShowPropertyPage(nullptr), 0);
    EXPECT_EQ(capture.GetSizeCount(), 0);
    EXPECT_EQ(capture.GetSize(0, out), -1);
    EXPECT_TRUE(capture.GetControls().empty());
}

TEST_F(Controls, InputsDefaultToCompositeAndFollowTheRequest)
{
    auto card = Card();
    io.AddDevice("/dev/video0", card);
    CCaptureRecorder capture(&io);
    ASSERT_EQ(Start(capture), 1);
    EXPECT_EQ(capture.GetInputCount(), 3);
    EXPECT_EQ(card->CurrentInput(), 1) << "an input past the count routes the composite input";
    char name[32];
    // Input 2 is S-Video, reported as "Video SVideo". The result 12 is the name's length without
    // the terminator.
    EXPECT_EQ(capture.GetInputName(2, name, sizeof name), 12);
    EXPECT_STREQ(name, "Video SVideo");
    // Index 3 is past the three inputs and yields 0 with no name.
    EXPECT_EQ(capture.GetInputName(3, name, sizeof name), 0);
    EXPECT_EQ(capture.SelectInput(0), 1);
    EXPECT_EQ(card->CurrentInput(), 0);
    // A refused select leaves the routed input where it was.
    EXPECT_EQ(capture.SelectInput(3), 0);
    EXPECT_EQ(card->CurrentInput(), 0);
    capture.StopCapture();
    // A start with an input inside the count routes that input directly.
    ASSERT_EQ(Start(capture, 2), 1);
    EXPECT_EQ(card->CurrentInput(), 2);
    EXPECT_EQ(capture.ShowPropertyPage(nullptr), 1);
}

TEST_F(Controls, StandardSizesFromListedAndProbedDevices)
{
    auto card = Card();
    io.AddDevice("/dev/video0", card);
    auto unlisted = std::make_shared<CFakeV4l2Device>("Old Card");
    unlisted->AddFormatRange(V4L2_PIX_FMT_UYVY, 160, 120, 720, 576, 16, 8);
    unlisted->SetListsFormats(false);
    io.AddDevice("/dev/video1", unlisted);

    CCaptureRecorder capture(&io);
    ASSERT_EQ(Start(capture), 1);
    // The size table holds only the listed sizes, 320x240 and 640x480. A successful GetSize
    // returns the index it was given, here 1.
    EXPECT_EQ(capture.GetSizeCount(), 2);
    int out[2] = {0, 0};
    EXPECT_EQ(capture.GetSize(1, out), 1);
    EXPECT_EQ(out[0], 640);
    EXPECT_EQ(out[1], 480);
    // The sentinel 7 shows that a failed lookup leaves the output untouched.
    out[0] = out[1] = 7;
    EXPECT_EQ(capture.GetSize(3, out), -1) << "past the two supported sizes";
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(capture.GetSize(7, out), -1);

    // Another device reloads the table; this one cannot list and is probed size by size.
    const ST_CAPTURE_PARAM other{1, 352, 288, 25, 0};
    ASSERT_EQ(capture.StartCapture(&other), 1);
    EXPECT_EQ(capture.Negotiation().step, NegotiationStep::kRewrite);
    EXPECT_EQ(capture.CaptureFormat().biCompression, kFourCC_UYVY);
    // 160 + 16k wide and 120 + 8k high up to 720x576: all but 800x600.
    EXPECT_EQ(capture.GetSizeCount(), 6);
    EXPECT_EQ(capture.GetSize(5, out), 5);
    EXPECT_EQ(out[0], 720);
}

TEST_F(Controls, PictureControlsOnTheFiftyScale)
{
    auto card = Card();
    io.AddDevice("/dev/video0", card);
    CCaptureRecorder capture(&io);
    ASSERT_EQ(Start(capture), 1);
    EXPECT_EQ(card->ControlValue(V4L2_CID_AUTOBRIGHTNESS), 1) << "start hands brightness to the device";

    EXPECT_EQ(capture.SetVideoColor(CDSCapture::kBrightness, 25), 1);
    // The expected values follow minimum + v × (maximum − minimum) / 50, truncated: 25 × 255 / 50
    // = 127.5 gives 127, and for hue 50 gives −180 + 360 = 180.
    EXPECT_EQ(card->ControlValue(V4L2_CID_BRIGHTNESS), 127) << "the middle of 0..255";
    EXPECT_EQ(card->ControlValue(V4L2_CID_AUTOBRIGHTNESS), 0) << "a value set by hand turns automatic off";
    EXPECT_EQ(capture.SetVideoColor(CDSCapture::kHue, 50), 1);
    EXPECT_EQ(card->ControlValue(V4L2_CID_HUE), 180);
    EXPECT_EQ(capture.SetVideoColor(CDSCapture::kHue, 0), 1);
    EXPECT_EQ(card->ControlValue(V4L2_CID_HUE), -180);
    // 51 and −1 fall outside 0..50, so both return 0 and the device value stays at 10.
    EXPECT_EQ(capture.SetVideoColor(CDSCapture::kContrast, 51), 0);
    EXPECT_EQ(capture.SetVideoColor(CDSCapture::kContrast, -1), 0);
    EXPECT_EQ(card->ControlValue(V4L2_CID_CONTRAST), 10) << "out-of-scale values change nothing";
    EXPECT_EQ(capture.SetVideoColor(9, 10), 1) << "an unknown type changes nothing";

    int v = -1;
    EXPECT_EQ(capture.GetVideoColor(CDSCapture::kBrightness, &v), 1);
    // The read-back maps the other way, 127 × 50 / 255 = 24, so setting 25 and reading it back
    // gives one step less.
    EXPECT_EQ(v, 127 * 50 / 255);
    EXPECT_EQ(capture.GetVideoColor(CDSCapture::kSaturation, &v), 1);
    // Saturation's current value 90 on 0..100 reads as 90 × 50 / 100 = 45.
    EXPECT_EQ(v, 45);
    v = -1;
    EXPECT_EQ(capture.GetVideoColor(CDSCapture::kGamma, &v), 0) << "a one-value range is not on the scale";
    EXPECT_EQ(v, -1);
    // Type 0 is not a picture control here and answers 0.
    EXPECT_EQ(capture.GetVideoColor(0, &v), 0);

    // Restore: each control back to its own default.
    EXPECT_EQ(capture.SetVideoColor(CDSCapture::kColorRestore, 0), 1);
    EXPECT_EQ(card->ControlValue(V4L2_CID_BRIGHTNESS), 128);
    EXPECT_EQ(card->ControlValue(V4L2_CID_HUE), 0);
    EXPECT_EQ(card->ControlValue(V4L2_CID_SATURATION), 50);
    EXPECT_EQ(card->ControlValue(V4L2_CID_CONTRAST), 64);
    EXPECT_EQ(card->ControlValue(V4L2_CID_GAMMA), 100);
}

// The list has all six controls, including the automatic-brightness boolean, as the card reports
// them.
TEST_F(Controls, ControlListForThePropertyPage)
{
    auto card = Card();
    io.AddDevice("/dev/video0", card);
    CCaptureRecorder capture(&io);
    ASSERT_EQ(Start(capture), 1);
    const auto controls = capture.GetControls();
    ASSERT_EQ(controls.size(), 6u);
    EXPECT_EQ(controls[0].id, static_cast<unsigned>(V4L2_CID_BRIGHTNESS)) << "in id order";
    EXPECT_EQ(controls[0].name, "Brightness");
    EXPECT_EQ(controls[0].maximum, 255);
    EXPECT_EQ(controls[0].defaultValue, 128);
    EXPECT_EQ(controls[1].name, "Contrast");
    EXPECT_EQ(controls[1].value, 10);
    EXPECT_EQ(capture.SetControl(V4L2_CID_CONTRAST, 100), 1);
    EXPECT_EQ(card->ControlValue(V4L2_CID_CONTRAST), 100);
    // 1000 is past Contrast's maximum of 127, and 0x12345 is no control on the card, so both
    // return 0.
    EXPECT_EQ(capture.SetControl(V4L2_CID_CONTRAST, 1000), 0);
    EXPECT_EQ(capture.SetControl(0x12345, 1), 0);
}

// supported is the card's standard mask, family is the SetTVFormat argument and result its
// expected return. set is the standard the card should end on when the call succeeds, and readBack
// is the family GetTVFormat then reports.
struct TvCase {
    const char* name;
    v4l2_std_id supported;
    int family;
    int result;
    v4l2_std_id set;
    int readBack;
};

TEST_F(Controls, TvStandardFamilies)
{
    // When PAL-D and PAL-I are both offered, the PAL family selects PAL-D. A decoder with only
    // NTSC-M refuses PAL and keeps reporting NTSC.
    const TvCase cases[] = {
        {"NtscMOnly", V4L2_STD_NTSC_M, CDSCapture::kTvNtsc, 1, V4L2_STD_NTSC_M, CDSCapture::kTvNtsc},
        {"PalDFirstPalItTakes", V4L2_STD_PAL_D | V4L2_STD_PAL_I, CDSCapture::kTvPal, 1, V4L2_STD_PAL_D,
         CDSCapture::kTvPal},
        {"SecamL", V4L2_STD_SECAM_L, CDSCapture::kTvSecam, 1, V4L2_STD_SECAM_L, CDSCapture::kTvSecam},
        {"PalOnNtscDecoder", V4L2_STD_NTSC_M, CDSCapture::kTvPal, 0, V4L2_STD_NTSC_M, CDSCapture::kTvNtsc},
        {"UnknownFamily", V4L2_STD_ALL, 4, 0, V4L2_STD_PAL_B, CDSCapture::kTvPal},
    };
    for (const auto& c : cases) {
        auto card = std::make_shared<CFakeV4l2Device>(c.name);
        card->AddFormat(V4L2_PIX_FMT_YUYV, {{640, 480}});
        card->SetStandards(c.supported, c.supported & V4L2_STD_NTSC_M);
        // A fresh layer per case keeps one entry at /dev/video0. Adding every card to the
        // fixture's io would stack several entries under the same name.
        CV4l2VirtualIo cardIo;
        cardIo.AddDevice("/dev/video0", card);
        CCaptureRecorder capture(&cardIo);
        ASSERT_EQ(Start(capture), 1) << c.name;
        EXPECT_EQ(capture.SetTVFormat(c.family), c.result) << c.name;
        if (c.result) {
            EXPECT_EQ(card->CurrentStandard(), c.set) << c.name;
        }
        int family = 0;
        EXPECT_EQ(capture.GetTVFormat(&family), 1) << c.name;
        EXPECT_EQ(family, c.readBack) << c.name;
    }
}

TEST_F(Controls, CameraWithoutAnalogDecoderHasNoStandard)
{
    auto cam = std::make_shared<CFakeV4l2Device>("USB Camera");
    cam->AddFormat(V4L2_PIX_FMT_YUYV, {{640, 480}});
    cam->AddInput({"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0});
    io.AddDevice("/dev/video0", cam);
    CCaptureRecorder capture(&io);
    ASSERT_EQ(Start(capture), 1);
    int family = 0;
    // A camera input with a standard mask of 0 has no analog decoder, so both TV calls answer 0. A
    // single camera input also counts as no router.
    EXPECT_EQ(capture.SetTVFormat(CDSCapture::kTvPal), 0);
    EXPECT_EQ(capture.GetTVFormat(&family), 0);
    EXPECT_EQ(capture.GetInputCount(), 0) << "a USB camera has no router";
}

}  // namespace
