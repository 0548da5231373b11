// The device dialog on the UI thread: the engine's size changes, made on another thread,
// reach the right camera once their delay has passed on the injected clock; a chair's
// settings are taken only whole; the video-properties button opens the property page of the
// shown camera, whose sliders and reset reach the device; and a new user without a camera
// captures the test pattern through the real engine. Offscreen.

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <cstring>
#include <thread>

#include "client/devices/PictureControlScale.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/DlgCameraProperty.h"
#include "client/panels/DlgDevice.h"
#include "client/tests/DeviceTestSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/TextFit.h"
#include "common/ui/LocalizeDialog.h"
#include "media/control/QVMedia.h"
#include "media/video/QuvelanV.h"
#include "platform/IniFile.h"
#include "platform/tests/TempDir.h"

using namespace devicetest;

namespace {

constexpr WORD kOwn = 40;
constexpr WORD kChair = 8;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class DeviceDialog : public ::testing::Test {
protected:
    void SetUp() override { dialog.m_dwUserID = kOwn; }

    logintest::ProgramDir dir{"English"};
    FakeMedia media{4};
    qv::ManualClock clock{5000};
    CDlgDevice dialog{nullptr, &media, &clock};
};

// A device's picture controls in memory, one of each kind a page meets.
class FakeSource : public ICapturePropertySource {
public:
    std::vector<CaptureControl> controls = {
        {V4L2_CID_BRIGHTNESS, "Brightness", V4L2_CTRL_TYPE_INTEGER, 0, 255, 1, 128, 128},
        {V4L2_CID_CONTRAST, "Contrast", V4L2_CTRL_TYPE_INTEGER, 0, 100, 1, 50, 50},
        {V4L2_CID_SHARPNESS, "Sharpness", V4L2_CTRL_TYPE_INTEGER, 0, 7, 1, 3, 3},
        {V4L2_CID_ZOOM_ABSOLUTE, "Zoom, Absolute", V4L2_CTRL_TYPE_INTEGER, 0, 10, 1, 5, 5},
        {V4L2_CID_HFLIP, "Horizontal Flip", V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 0, 0},
        {V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency", V4L2_CTRL_TYPE_MENU, 0, 2, 1, 1, 1}};
    bool attached = true;

    std::vector<CaptureControl> GetControls() override { return attached ? controls : std::vector<CaptureControl>{}; }
    int SetControl(unsigned id, int value) override
    {
        for (CaptureControl& control : controls) {
            if (attached && control.id == id) {
                control.value = value;
                return 1;
            }
        }
        return 0;
    }
    bool IsAttached() override { return attached; }
    int Value(unsigned id) const
    {
        for (const CaptureControl& control : controls) {
            if (control.id == id)
                return control.value;
        }
        return -1;
    }
};

class CameraPage : public ::testing::TestWithParam<textfit::Language> {
protected:
    logintest::ProgramDir dir{GetParam().name};
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    QWidget owner;
};

// The engine with its test-pattern camera and the client's page presenter.
class EngineTestPattern : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QVMedia_Video_GetDevicesCount() != 1)
            GTEST_SKIP() << "a camera is attached: the test pattern is not camera 0";
        CDlgCameraProperty::Install();
        control = QVMedia_CreateMediaControl(1);
        ASSERT_NE(control, nullptr);
        controls[0] = control;
        dialog = std::make_unique<CDlgDevice>(nullptr);
        dialog->m_dwUserID = kOwn;
        dialog->SetMediaControls(controls);
    }
    void TearDown() override
    {
        if (dialog)
            dialog->StopAVCapture();
        dialog.reset();
        if (control)
            QVMedia_DestroyMediaControl(control);
        CDlgCameraProperty::Uninstall();
    }

    logintest::ProgramDir dir{"English"};
    IConfMediaControl* control = nullptr;
    IConfMediaControl* controls[4] = {};
    std::unique_ptr<CDlgDevice> dialog;
};

}  // namespace

// Each change carries its own media id and size; none reaches a camera before the clock
// has moved 10 ms, and a media id whose camera has no media control reaches none.
TEST_F(DeviceDialog, SizeChangesFromTheEngineThreadApplyAfterTheirDelay)
{
    media.cameras[2].reset();
    std::thread engine([&] {
        dialog.DelayChangeVideoSize(kOwn + 1, 1);
        dialog.DelayChangeVideoSize(kOwn + 3, 0);
        dialog.DelayChangeVideoSize(kOwn + 2, 1);
    });
    engine.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(media.Cam(1).widths.empty());
    EXPECT_TRUE(media.Cam(3).widths.empty());
    clock.Advance(9);
    QCoreApplication::processEvents();
    EXPECT_TRUE(media.Cam(1).widths.empty());
    clock.Advance(1);
    ASSERT_TRUE(WaitFor([&] { return !media.Cam(1).widths.empty() && !media.Cam(3).widths.empty(); }));
    EXPECT_EQ(media.Cam(1).widths, std::vector<int>{1});
    EXPECT_EQ(media.Cam(3).widths, std::vector<int>{0});
    EXPECT_TRUE(media.Cam(0).widths.empty());
}

TEST_F(DeviceDialog, ChairSettingsAreTakenOnlyWholeAndThenAppliedAndSaved)
{
    BYTE audio = 0, mask = 0;
    dialog.StartAVCapture(&audio, &mask);
    ASSERT_EQ(mask, 0xF);
    std::vector<BYTE> body(sizeof(ST_DEVICE_CONFIG), 0);
    std::memcpy(body.data(), &dialog.Capture().Config(), body.size());
    body[15 + 4] = 25;     // camera 0's frame rate
    body[15 + 13] = 0xFF;  // and a maximum level far past the table
    dialog.OnHandleSetParam(kChair, body.data(), static_cast<int>(body.size()) - 1);
    body.push_back(0);
    dialog.OnHandleSetParam(kChair, body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(dialog.SetParams(), 0);
    EXPECT_EQ(media.Cam(0).starts.size(), 1u);
    body.pop_back();
    dialog.OnHandleSetParam(kChair, body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(dialog.SetParams(), 1);
    ASSERT_EQ(media.Cam(0).starts.size(), 2u);
    EXPECT_EQ(media.Cam(0).starts[1].frameRate, 25);
    EXPECT_EQ(media.Cam(0).starts[1].maxBitRate, 0);
    EXPECT_EQ(qv::IniFile::GetString("VideoConfig-1", "FrameRate", "", g_strProgramIni), "25");
    EXPECT_EQ(qv::IniFile::GetString("VideoConfig-1", "MaxBitrate", "", g_strProgramIni), "0");
}

TEST_F(DeviceDialog, VideoPropertiesButtonOpensThePageOfTheShownCamera)
{
    BYTE audio = 0, mask = 0;
    dialog.StartAVCapture(&audio, &mask);
    dialog.ShowDeviceParam(kOwn + 2);
    auto* button = qobject_cast<QPushButton*>(GetDlgItem(&dialog, CDlgDevice::IDC_VIDEO_PROPERTY));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(media.Cam(2).pages, 1);
    EXPECT_EQ(media.Cam(2).pageOwner, static_cast<void*>(static_cast<QWidget*>(&dialog)));
    EXPECT_EQ(media.Cam(0).pages, 0);
    dialog.hide();
}

// The page lists the device's sliders and switches (not its menus), moving a slider sets
// the device on the 0..50 scale, a switch sets it, and reset puts every control back.
TEST_P(CameraPage, SlidersSetTheDeviceAndResetRestoresDefaults)
{
    ASSERT_EQ(CDlgCameraProperty::Present(source, &owner), 1);
    auto* page = owner.findChild<CDlgCameraProperty*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->RowCount(), 5);
    QSlider* brightness = page->SliderOf(V4L2_CID_BRIGHTNESS);
    QSlider* contrast = page->SliderOf(V4L2_CID_CONTRAST);
    QSlider* sharpness = page->SliderOf(V4L2_CID_SHARPNESS);
    QCheckBox* flip = page->SwitchOf(V4L2_CID_HFLIP);
    ASSERT_TRUE(brightness && contrast && sharpness && flip);
    EXPECT_EQ(page->SliderOf(V4L2_CID_POWER_LINE_FREQUENCY), nullptr);
    EXPECT_EQ(page->SwitchOf(V4L2_CID_POWER_LINE_FREQUENCY), nullptr);
    EXPECT_EQ(brightness->maximum(), 50);
    EXPECT_EQ(brightness->value(), 25);
    EXPECT_EQ(contrast->value(), 25);
    EXPECT_EQ(sharpness->value(), 21);  // 3 of 0..7
    EXPECT_FALSE(flip->isChecked());

    brightness->setValue(50);
    EXPECT_EQ(source->Value(V4L2_CID_BRIGHTNESS), 255);
    brightness->setValue(10);
    EXPECT_EQ(source->Value(V4L2_CID_BRIGHTNESS), 51);
    contrast->setValue(0);
    EXPECT_EQ(source->Value(V4L2_CID_CONTRAST), 0);
    sharpness->setValue(40);
    EXPECT_EQ(source->Value(V4L2_CID_SHARPNESS), 6);
    flip->setChecked(true);
    EXPECT_EQ(source->Value(V4L2_CID_HFLIP), 1);
    QCoreApplication::processEvents();
    const QStringList misfits = textfit::Misfits(page);
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join('\n').toStdString();
    logintest::SaveShot(page, QStringLiteral("CameraPropertyPage_") + GetParam().shot);

    page->ResetButton()->click();
    EXPECT_EQ(source->Value(V4L2_CID_BRIGHTNESS), 128);
    EXPECT_EQ(source->Value(V4L2_CID_CONTRAST), 50);
    EXPECT_EQ(source->Value(V4L2_CID_SHARPNESS), 3);
    EXPECT_EQ(source->Value(V4L2_CID_HFLIP), 0);
    EXPECT_EQ(source->Value(V4L2_CID_POWER_LINE_FREQUENCY), 1);
    EXPECT_EQ(brightness->value(), 25);
    EXPECT_EQ(contrast->value(), 25);
    EXPECT_FALSE(flip->isChecked());

    // A second page for the same owner replaces the first.
    QPointer<CDlgCameraProperty> first = page;
    ASSERT_EQ(CDlgCameraProperty::Present(source, &owner), 1);
    ASSERT_TRUE(WaitFor([&] { return first.isNull(); }));
    EXPECT_EQ(owner.findChildren<CDlgCameraProperty*>().size(), 1);
}

// A page whose capture went away closes at the next change instead of setting nothing.
TEST_P(CameraPage, APageWhoseCaptureWentAwayCloses)
{
    ASSERT_EQ(CDlgCameraProperty::Present(source, &owner), 1);
    QPointer<CDlgCameraProperty> page = owner.findChild<CDlgCameraProperty*>();
    ASSERT_TRUE(page);
    source->attached = false;
    page->SliderOf(V4L2_CID_BRIGHTNESS)->setValue(40);
    ASSERT_TRUE(WaitFor([&] { return page.isNull(); }));
    EXPECT_EQ(source->Value(V4L2_CID_BRIGHTNESS), 128);
}

INSTANTIATE_TEST_SUITE_P(Languages, CameraPage, ::testing::ValuesIn(textfit::kLanguages));

// A new user without a camera captures the test-pattern camera; the video-properties button
// opens its page through the engine, and stopping capture closes the page.
TEST_F(EngineTestPattern, NewUserCapturesTheTestPatternAndItsPageOpensAndCloses)
{
    BYTE audio = 1, mask = 0;
    dialog->StartAVCapture(&audio, &mask);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(audio, 0) << "no audio stream yet";
    EXPECT_EQ(dialog->Capture().Config().bVideoCount, 1);
    ASSERT_FALSE(dialog->Capture().Sizes(0).empty());
    dialog->ShowDeviceParam(kOwn);
    auto* button = qobject_cast<QPushButton*>(GetDlgItem(dialog.get(), CDlgDevice::IDC_VIDEO_PROPERTY));
    ASSERT_NE(button, nullptr);
    button->click();
    QPointer<CDlgCameraProperty> page = dialog->findChild<CDlgCameraProperty*>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    dialog->StopAVCapture();
    ASSERT_TRUE(WaitFor([&] { return page.isNull(); }));
    dialog->hide();
}

TEST(PictureControlScale, ValuesAndPositionsMapOverTheControlsRangeAndStep)
{
    const CaptureControl wide{1, "w", V4L2_CTRL_TYPE_INTEGER, -100, 100, 10, 0, 0};
    const struct {
        int position, value;
    } rows[] = {{0, -100}, {25, 0}, {50, 100}, {26, 0}, {27, 10}, {-5, -100}, {60, 100}};
    for (const auto& row : rows)
        EXPECT_EQ(ValueOfScale(wide, row.position), row.value) << row.position;
    EXPECT_EQ(ScaleOfValue(wide, -100), 0);
    EXPECT_EQ(ScaleOfValue(wide, 0), 25);
    EXPECT_EQ(ScaleOfValue(wide, 100), 50);
    EXPECT_EQ(ScaleOfValue(wide, 500), 50);
    const CaptureControl flat{2, "f", V4L2_CTRL_TYPE_INTEGER, 4, 4, 1, 4, 4};
    EXPECT_FALSE(IsSliderControl(flat));
    EXPECT_EQ(ValueOfScale(flat, 30), 4);
    EXPECT_EQ(ScaleOfValue(flat, 4), 0);
}
