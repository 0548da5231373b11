// The capture property page hook: the engine hands a capture's controls to the program's
// presenter, never shows a page itself, and detaches what it handed out when the capture is
// destroyed, also while a page is setting a control on another thread.

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <atomic>
#include <thread>

#include "media/devices/DSCapture.h"
#include "media/devices/V4l2VirtualIo.h"
#include "media/devices/tests/FakeV4l2Device.h"
#include "media/video/ICapturePropertySource.h"
#include "media/video/QuvelanV.h"

namespace {

// Fixture: a fake card with one YUYV size and two controls, a brightness running 0 to 255 with
// default 128 and a boolean horizontal flip, a capture running on it, and a presenter hook that
// stores whatever the engine hands over.
class PropertyPageHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Formats and controls are set up before the device is added and the capture started; the
        // tests expect the capture to list exactly these two controls, brightness first.
        card->AddFormat(V4L2_PIX_FMT_YUYV, {{320, 240}});
        card->AddControl({V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 1, 128, 128});
        card->AddControl({V4L2_CID_HFLIP, "Horizontal Flip", 0, 1, 1, 0, 0, V4L2_CTRL_TYPE_BOOLEAN});
        io.AddDevice("/dev/video0", card);
        handle = new CDSCapture(&io);
        const ST_CAPTURE_PARAM param{0, 320, 240, 15, 0};
        ASSERT_EQ(handle->StartCapture(&param), 1);
        // The presenter keeps the source and the owner pointer it was given and answers 7, so a
        // test can tell that QuvelanVCapShowPropertyPage passed the presenter's own answer back.
        QuvelanVSetPropertyPagePresenter([this](std::shared_ptr<ICapturePropertySource> source, void* owner) {
            given = std::move(source);
            givenOwner = owner;
            return 7;
        });
    }
    void TearDown() override
    {
        // The hook is cleared first because its lambda captures this fixture, which is gone once
        // the test ends; destroying a handle a test already destroyed is expected to answer 0 and
        // do nothing.
        QuvelanVSetPropertyPagePresenter({});
        QuvelanVCapDestroy(&handle);
    }

    CV4l2VirtualIo io;
    std::shared_ptr<CFakeV4l2Device> card = std::make_shared<CFakeV4l2Device>("Capture Card");
    CDSCapture* handle = nullptr;
    // The last source handed out; holding it shared keeps it usable after the capture is
    // destroyed, so the test can check that it was detached.
    std::shared_ptr<ICapturePropertySource> given;
    void* givenOwner = nullptr;
};

}  // namespace

TEST_F(PropertyPageHook, ThePresenterGetsTheCapturesControlsAndTheOwner)
{
    int owner = 0;
    // The owner pointer passes through untouched, and 7 is the presenter's answer rather than the
    // engine's.
    EXPECT_EQ(QuvelanVCapShowPropertyPage(handle, &owner), 7);
    ASSERT_TRUE(given);
    EXPECT_EQ(givenOwner, &owner);
    EXPECT_TRUE(given->IsAttached());
    const std::vector<CaptureControl> controls = given->GetControls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].id, static_cast<unsigned>(V4L2_CID_BRIGHTNESS));
    EXPECT_EQ(controls[0].defaultValue, 128);
    // A set through the source must reach the card itself, as the value read back from the fake
    // device shows.
    EXPECT_EQ(given->SetControl(V4L2_CID_BRIGHTNESS, 200), 1);
    EXPECT_EQ(card->ControlValue(V4L2_CID_BRIGHTNESS), 200);
    // An id the card does not list answers 0 rather than reaching the device.
    EXPECT_EQ(given->SetControl(0x12345678, 1), 0) << "a control the device does not have";
}

TEST_F(PropertyPageHook, WithoutPresenterOrCaptureNothingIsShown)
{
    // Three ways to show nothing, each answering 0 without calling the presenter: a null handle, a
    // capture that was never started, and a cleared hook; `given` stays empty throughout.
    EXPECT_EQ(QuvelanVCapShowPropertyPage(nullptr, nullptr), 0);
    CDSCapture idle(&io);
    EXPECT_EQ(QuvelanVCapShowPropertyPage(&idle, nullptr), 0) << "not capturing";
    QuvelanVSetPropertyPagePresenter({});
    EXPECT_EQ(QuvelanVCapShowPropertyPage(handle, nullptr), 0);
    EXPECT_FALSE(given);
}

TEST_F(PropertyPageHook, DestroyingTheCaptureDetachesItsPages)
{
    // Both pages are kept and checked, so the destroy must detach every source it handed out, not
    // only the latest one.
    ASSERT_EQ(QuvelanVCapShowPropertyPage(handle, nullptr), 7);
    std::shared_ptr<ICapturePropertySource> first = given;
    ASSERT_EQ(QuvelanVCapShowPropertyPage(handle, nullptr), 7);
    ASSERT_EQ(QuvelanVCapDestroy(&handle), 1);
    for (const auto& source : {first, given}) {
        EXPECT_FALSE(source->IsAttached());
        EXPECT_TRUE(source->GetControls().empty());
        EXPECT_EQ(source->SetControl(V4L2_CID_BRIGHTNESS, 10), 0);
    }
    // The brightness is still the card's default: none of the sets after the destroy reached the
    // device.
    EXPECT_EQ(card->ControlValue(V4L2_CID_BRIGHTNESS), 128);
}

// A page setting controls on another thread while the capture is destroyed: every call
// either reaches the open device or finds the source detached (the sanitizer watches).
TEST_F(PropertyPageHook, DestroyWhileAPageSetsControlsIsSafe)
{
    ASSERT_EQ(QuvelanVCapShowPropertyPage(handle, nullptr), 7);
    std::atomic<int> sets{0};
    // The thread owns its own shared copy of the source and loops until it sees the source
    // detached, so it can only end because the destroy detached it.
    std::thread page([&, source = given] {
        for (int value = 0; source->IsAttached(); value = (value + 1) % 256) {
            source->SetControl(V4L2_CID_BRIGHTNESS, value);
            ++sets;
        }
    });
    // Waiting for 20 sets makes the destroy land while the thread is busy in its loop, not before
    // it has started.
    while (sets.load() < 20)
        std::this_thread::yield();
    ASSERT_EQ(QuvelanVCapDestroy(&handle), 1);
    page.join();
    EXPECT_FALSE(given->IsAttached());
}
