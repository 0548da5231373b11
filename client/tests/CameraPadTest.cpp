// The camera pad from the mouse to the serial port: each button's bytes on the wire of a
// Pelco-D camera, the held command repeated every 100 ms and PTZ_STOP on release (with
// the timers on a manual clock), another member's camera steered through his client, the
// stop that a pad closed or turned away while a button is held sends to the camera it
// steered, and the pad's buttons in their places (QUVELAN_SHOT_DIR).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "client/main/DeviceController.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/DlgCameraCtrl.h"
#include "client/panels/DlgDevice.h"
#include "client/panels/Qdlgbase.h"
#include "client/tests/DeviceTestSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/RoomTestSupport.h"
#include "client/tests/VideoWindowFakes.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TimerSet.h"
#include "platform/Clock.h"

using devicetest::Hex;
using roomtest::kOwnId;
using ::testing::_;

namespace {

constexpr WORD kAnn = 12;

const char* const kStop = "FF 01 00 00 00 00 01";

// The video window's host as the main frame is for the pad: commands to device control.
class PadHost : public videotest::FakeHost {
public:
    explicit PadHost(CDeviceController& controller) : m_controller(controller) {}
    void CameraControl(WORD mediaId, BYTE command) override { m_controller.CameraControl(mediaId, command); }

private:
    CDeviceController& m_controller;
};

class DeviceHost : public IDeviceHost {
public:
    void ShowOwnDevices(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) override {}
};

// This client's camera 0 is a Pelco-D camera on COM1; the window shows the camera of
// media id `shown`, with its pad open.
class CameraPad : public roomtest::RoomTest {
protected:
    CameraPad()
    {
        Member(kAnn, "ann");
        CTimerSet::UseManualClock(&clock);
        devicetest::WriteIni(g_strProgramIni, "[VideoConfig-1]\nCommPort=1\nCameraType=6\n");
        dialog.m_dwUserID = kOwnId;
        dialog.Capture().SetPTZFactory([this](int row, int address) {
            return CreatePTZControl(row, address, [this] { return std::make_unique<devicetest::FakePort>(&port); });
        });
        controller.SetOwnUserId(kOwnId);
        controller.AttachDialog(&dialog, nullptr);
        dialog.Capture().LoadConfig();
        BYTE audio = 0, mask = 0;
        dialog.StartAVCapture(&audio, &mask);
        window.SetHost(&padHost);
        window.resize(320, 240);
        window.show();
    }
    ~CameraPad() override { CTimerSet::UseManualClock(nullptr); }

    CDlgCameraCtrl* OpenPad(WORD mediaId)
    {
        window.SetMemberID(mediaId);
        window.OpenCameraPad();
        return window.CameraPad();
    }
    static void Mouse(QWidget* widget, QEvent::Type type)
    {
        const QPointF at(5, 5);
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    // The bodies of the TD_CAMERA_CONTROL messages sent to ann from now on.
    const std::vector<devicetest::Bytes>& RecordToAnn()
    {
        ON_CALL(command, SendUserData(kAnn, TD_CAMERA_CONTROL, _, _))
            .WillByDefault([this](WORD, WORD, const void* data, WORD length) {
                const auto* bytes = static_cast<const BYTE*>(data);
                toAnnBodies.emplace_back(bytes, bytes + length);
                return 1;
            });
        return toAnnBodies;
    }
    std::vector<devicetest::Bytes> Frames(std::initializer_list<const char*> hex) const
    {
        std::vector<devicetest::Bytes> frames;
        for (const char* h : hex)
            frames.push_back(Hex(h));
        return frames;
    }

    logintest::ProgramDir dir{"English"};
    qv::ManualClock clock{1000};
    devicetest::PortLog port;
    devicetest::FakeMedia media{1};
    qv::ManualClock deviceClock{5000};
    CDlgDevice dialog{nullptr, &media, &deviceClock};
    DeviceHost deviceHost;
    logintest::TestClient conference;
    QWidget frame;
    CDeviceController controller{deviceHost, command, conference, frame, room.Relay()};
    PadHost padHost{controller};
    Qdlgbase window{nullptr};
    std::vector<devicetest::Bytes> toAnnBodies;
};

struct ButtonCase {
    int id;
    const char* frame;
};

// Each button of the pad, and what a Pelco-D camera receives for a click on it.
const ButtonCase kButtons[] = {
    {CDlgCameraCtrl::kLeftId, "FF 01 00 04 20 00 25"},   {CDlgCameraCtrl::kRightId, "FF 01 00 02 20 00 23"},
    {CDlgCameraCtrl::kUpId, "FF 01 00 08 10 10 29"},     {CDlgCameraCtrl::kDownId, "FF 01 00 10 10 10 31"},
    {CDlgCameraCtrl::kZoomInId, "FF 01 00 40 0A 0A 55"}, {CDlgCameraCtrl::kZoomOutId, "FF 01 00 20 0A 0A 35"},
};

TEST_F(CameraPad, EachButtonMovesTheCameraItsWayAndTheReleaseStopsIt)
{
    CDlgCameraCtrl* pad = OpenPad(kOwnId);
    ASSERT_NE(pad, nullptr);
    for (const ButtonCase& c : kButtons) {
        port.frames.clear();
        CSkinButton* button = pad->Button(c.id);
        ASSERT_NE(button, nullptr) << c.id;
        Mouse(button, QEvent::MouseButtonPress);
        EXPECT_EQ(port.frames, Frames({c.frame})) << c.id;
        Mouse(button, QEvent::MouseButtonRelease);
        // Pelco-D's stop frame goes out twice.
        EXPECT_EQ(port.frames, Frames({c.frame, kStop, kStop})) << c.id;
        EXPECT_EQ(pad->HeldCommand(), -1);
    }
    // A release with nothing held sends nothing.
    port.frames.clear();
    Mouse(pad, QEvent::MouseButtonRelease);
    EXPECT_TRUE(port.frames.empty());
}

TEST_F(CameraPad, AHeldButtonRepeatsEvery100MsUntilTheMouseComesUpAnywhereInThePad)
{
    CDlgCameraCtrl* pad = OpenPad(kOwnId);
    ASSERT_NE(pad, nullptr);
    const char* left = "FF 01 00 04 20 00 25";
    Mouse(pad->Button(CDlgCameraCtrl::kLeftId), QEvent::MouseButtonPress);
    EXPECT_EQ(pad->HeldCommand(), PTZ_LEFT);
    CTimerSet::AdvanceManual(350);
    EXPECT_EQ(port.frames, Frames({left, left, left, left})) << "at press and at 100, 200 and 300 ms";
    Mouse(pad, QEvent::MouseButtonRelease);
    EXPECT_EQ(port.frames, Frames({left, left, left, left, kStop, kStop}));
    CTimerSet::AdvanceManual(1000);
    EXPECT_EQ(port.frames.size(), 6u) << "nothing after the stop";
}

TEST_F(CameraPad, AnotherMembersCameraIsSteeredThroughHisClient)
{
    // ann's camera 0: the commands go to ann as TD_CAMERA_CONTROL (camera, command).
    std::vector<devicetest::Bytes> bodies;
    EXPECT_CALL(command, SendUserData(kAnn, TD_CAMERA_CONTROL, _, _))
        .Times(3)
        .WillRepeatedly([&](WORD, WORD, const void* data, WORD length) {
            const auto* bytes = static_cast<const BYTE*>(data);
            bodies.emplace_back(bytes, bytes + length);
            return 1;
        });
    CDlgCameraCtrl* pad = OpenPad(kAnn);
    ASSERT_NE(pad, nullptr);
    Mouse(pad->Button(CDlgCameraCtrl::kUpId), QEvent::MouseButtonPress);
    CTimerSet::AdvanceManual(100);
    Mouse(pad->Button(CDlgCameraCtrl::kUpId), QEvent::MouseButtonRelease);
    EXPECT_EQ(bodies, (std::vector<devicetest::Bytes>{{0, PTZ_UP}, {0, PTZ_UP}, {0, PTZ_STOP}}));
    EXPECT_TRUE(port.frames.empty()) << "our own camera stays still";

    // The same bodies from ann, who is neither chair nor presenter (her menu offers her no
    // camera control), move nothing; once she presents, they move our camera 0 her way.
    for (const devicetest::Bytes& body : bodies)
        EXPECT_FALSE(Relay(kAnn, TD_CAMERA_CONTROL, body));
    EXPECT_TRUE(port.frames.empty());
    table.FindUser(kAnn)->bLeadingStatus = kPresenter;
    for (const devicetest::Bytes& body : bodies)
        EXPECT_TRUE(Relay(kAnn, TD_CAMERA_CONTROL, body));
    const char* up = "FF 01 00 08 10 10 29";
    EXPECT_EQ(port.frames, Frames({up, up, kStop, kStop}));
}

// A direction held while the pad goes away or turns to another camera: the camera it was
// steering gets its stop then, and nothing more follows (the held button's release, when
// it comes, finds nothing held).
enum class PadEnd { Closed, WindowEmptied, TurnedToAnotherCamera };

struct PadEndCase {
    const char* name;
    PadEnd end;
};

const PadEndCase kPadEnds[] = {
    {"closed", PadEnd::Closed},
    {"window emptied", PadEnd::WindowEmptied},
    {"turned to another camera", PadEnd::TurnedToAnotherCamera},
};

void EndPad(Qdlgbase& window, PadEnd end, WORD other)
{
    switch (end) {
    case PadEnd::Closed: window.CloseCameraPad(); break;
    case PadEnd::WindowEmptied: window.SetMemberID(0); break;
    case PadEnd::TurnedToAnotherCamera: window.SetMemberID(other); break;
    }
}

TEST_F(CameraPad, AHeldOwnCameraStopsWhenThePadGoesOrTurnsAway)
{
    const char* left = "FF 01 00 04 20 00 25";
    const std::vector<devicetest::Bytes>& toAnn = RecordToAnn();
    for (const PadEndCase& c : kPadEnds) {
        port.frames.clear();
        CDlgCameraCtrl* pad = OpenPad(kOwnId);
        ASSERT_NE(pad, nullptr) << c.name;
        CSkinButton* button = pad->Button(CDlgCameraCtrl::kLeftId);
        Mouse(button, QEvent::MouseButtonPress);
        CTimerSet::AdvanceManual(100);
        EndPad(window, c.end, kAnn);
        EXPECT_EQ(port.frames, Frames({left, left, kStop, kStop})) << c.name;
        CTimerSet::AdvanceManual(1000);
        if (window.CameraPad() != nullptr)
            Mouse(window.CameraPad()->Button(CDlgCameraCtrl::kLeftId), QEvent::MouseButtonRelease);
        EXPECT_EQ(port.frames.size(), 4u) << c.name << ": nothing after the stop";
        EXPECT_TRUE(toAnn.empty()) << c.name << ": the camera turned to is not moved";
        window.CloseCameraPad();
    }
}

TEST_F(CameraPad, AHeldCameraOfAnotherMemberStopsWhenThePadGoesOrTurnsAway)
{
    const std::vector<devicetest::Bytes>& toAnn = RecordToAnn();
    for (const PadEndCase& c : kPadEnds) {
        toAnnBodies.clear();
        port.frames.clear();
        CDlgCameraCtrl* pad = OpenPad(kAnn);
        ASSERT_NE(pad, nullptr) << c.name;
        Mouse(pad->Button(CDlgCameraCtrl::kZoomInId), QEvent::MouseButtonPress);
        EndPad(window, c.end, kOwnId);
        EXPECT_EQ(toAnn, (std::vector<devicetest::Bytes>{{0, PTZ_ZOOM_IN}, {0, PTZ_STOP}})) << c.name;
        CTimerSet::AdvanceManual(1000);
        EXPECT_EQ(toAnn.size(), 2u) << c.name << ": nothing after the stop";
        EXPECT_TRUE(port.frames.empty()) << c.name << ": our own camera stays still";
        window.CloseCameraPad();
    }
}

class CameraPadShot : public CameraPad, public ::testing::WithParamInterface<const char*> {};

TEST_P(CameraPadShot, SevenButtonsInARow)
{
    SelectLanguageFile(GetParam());
    CDlgCameraCtrl* pad = OpenPad(kOwnId);
    ASSERT_NE(pad, nullptr);
    const int ids[] = {CDlgCameraCtrl::kLeftId, CDlgCameraCtrl::kRightId,  CDlgCameraCtrl::kUpId,
                       CDlgCameraCtrl::kDownId, CDlgCameraCtrl::kZoomInId, CDlgCameraCtrl::kZoomOutId,
                       CDlgCameraCtrl::kCloseId};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pad->Button(ids[i])->geometry(), QRect(1 + 13 * i, 2, 13, 13)) << ids[i];
    QCoreApplication::processEvents();
    logintest::SaveShot(
        &window,
        QStringLiteral("camera_pad_%1").arg(QString::fromLatin1(std::string(GetParam()) == "English" ? "en" : "zh")));
}

INSTANTIATE_TEST_SUITE_P(Languages, CameraPadShot, ::testing::Values("Simplified Chinese", "English"),
                         [](const auto& info) { return std::string(info.param) == "English" ? "en" : "zh"; });

}  // namespace
