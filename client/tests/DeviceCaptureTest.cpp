// Capture with the device configuration, against a fake engine: what each camera and the
// audio stream are asked to do at start, on a fallback, on an applied edit and on a
// chair's order, what the main window learns, and which camera a size change reaches.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "client/tests/DeviceTestSupport.h"
#include "platform/IniFile.h"
#include "platform/tests/TempDir.h"

using namespace devicetest;

namespace {

// Own user id given to the capture; the failure report is expected to carry it, and the
// size-change test builds media ids as kOwn plus 1 to 3.
constexpr WORD kOwn = 40;

// Members are built in declaration order, so the temp dir and ini path exist before the ini
// object, and media, view, ini and tcp exist before the CDeviceCapture that takes them by
// reference.
class DeviceCapture : public ::testing::Test {
protected:
    // One camera unless a subclass asks for more; FourCameras passes 4 to FakeMedia.
    explicit DeviceCapture(int cameras = 1) : media(cameras) {}

    void SetUp() override
    {
        capture.SetOwnUserId(kOwn);
        // Waits are recorded instead of slept, so fallback delays can be counted without time
        // passing.
        capture.SetWait([this](std::uint32_t ms) { waits.push_back(static_cast<int>(ms)); });
        // Each driver the capture asks for is logged with its row and address and writes its own
        // actions into the same log, so a test sees both which driver was made and what reached
        // it.
        capture.SetPTZFactory([this](int row, int address) -> std::unique_ptr<CPTZControl> {
            driverLog.push_back("made " + std::to_string(row) + " for " + std::to_string(address));
            return std::make_unique<RecordingDriver>(&driverLog);
        });
    }

    // An empty text writes no file, so the load falls back to its defaults; the config must be
    // loaded before capture starts.
    void Start(const std::string& ini = "")
    {
        if (!ini.empty())
            WriteIni(path, ini);
        capture.LoadConfig();
        capture.StartAVCapture(&audio, &mask);
    }

    qv::test::TempDir dir;
    std::string path = dir / "Quvelan.ini";
    FakeMedia media;
    RecordingView view;
    CDeviceConfigIni ini{path};
    // The capture is given this byte; an applied edit with bUseTCP set is expected to write 1 into
    // it.
    BYTE tcp = 0;
    CDeviceCapture capture{media, view, ini, tcp};
    std::vector<int> waits;
    std::vector<std::string> driverLog;
    // Audio and mask start at 9, a value the capture never reports, so a test can tell they were
    // written.
    BYTE audio = 9;
    BYTE mask = 9;
};

class FourCameras : public DeviceCapture {
protected:
    FourCameras() : DeviceCapture(4) {}
};

}  // namespace

TEST_F(DeviceCapture, StartUsesTheConfigurationOnAudioAndTheCamera)
{
    // Nine sizes and seven input names are offered; the capture keeps seven sizes and six inputs,
    // so index 6 is "800 x 600".
    media.Cam(0).sizes = {{176, 144}, {320, 240}, {352, 288},  {640, 480}, {704, 576},
                          {720, 576}, {800, 600}, {1024, 768}, {1280, 720}};
    media.Cam(0).inputNames = {"a", "b", "c", "d", "e", "f", "g"};
    Start(
        "[AudioConfig]\nCapture=1\nPlayer=1\nFormateID=9\nHighLost=1\nFECLevel=5\nLocalPlay=1\n"
        "[VideoConfig-1]\nInput=2\nNetStatus=2\nFrameRate=20\n");
    EXPECT_EQ(media.audio.calls, (std::vector<std::string>{"capture 1", "play 1"}));
    // The pairs are compared in order, so the order of the audio parameter calls is part of what
    // this test checks.
    const std::vector<std::pair<DWORD, int>> params = {{107, 9}, {1, 1},   {2, 1}, {3, 0},
                                                       {104, 5}, {103, 1}, {4, 1}, {9, 1}};
    EXPECT_EQ(media.audio.params, params);
    ASSERT_EQ(media.Cam(0).starts.size(), 1u);
    const StartCall& s = media.Cam(0).starts[0];
    // Device 0, MPEG-4 VBR, encode mode 1, 20 fps, second pair (75, 100), first pair (85, 300),
    // no maximum, and 352 x 288 while the camera's size list is still empty.
    const std::vector<int> args = {s.device,        s.encoder,       s.encodeMode,   s.frameRate,
                                   s.secondQuality, s.secondBitRate, s.firstQuality, s.firstBitRate,
                                   s.maxBitRate,    s.width,         s.height};
    EXPECT_EQ(args, (std::vector<int>{0, 0, 1, 20, 75, 100, 85, 300, 0, 352, 288}));
    EXPECT_EQ(media.Cam(0).inputs, std::vector<int>{2});
    // NetStatus=2 gives FEC on with 12 and 6, the same mode EncodeModeFor(2) returns.
    EXPECT_EQ(media.Cam(0).encodeModes, (std::vector<std::vector<int>>{{1, 12, 6}}));
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(capture.Inputs(0).size(), 6u) << "six inputs at most";
    ASSERT_EQ(capture.Sizes(0).size(), 7u) << "seven sizes at most";
    EXPECT_EQ(capture.Sizes(0)[6], "800 x 600");
    EXPECT_EQ(view.devices, (std::vector<std::vector<int>>{{1, 1, 1, 0, 3, 0}}));
    // The first start succeeded, so no fallback wait was asked for.
    EXPECT_TRUE(waits.empty());
}

TEST_F(DeviceCapture, WithoutAudioStreamAudioIsReportedNotWorkingAndAFailedPlaybackIsOnlyLogged)
{
    media.withAudio = false;
    Start();
    // With no audio stream, audio is reported as 0 while the camera still sets the mask to 1.
    EXPECT_EQ(audio, 0);
    EXPECT_EQ(mask, 1);

    media.withAudio = true;
    media.audio.playWorks = false;
    // A second start with a stream whose playback fails still reports audio as 1.
    capture.StartAVCapture(&audio, &mask);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(mask, 1);
}

// A camera set for 352 x 288 that takes only 640 x 480 starts at the fourth fallback try,
// after four waits of 200 ms, and keeps size index 3.
TEST_F(DeviceCapture, FallbackSizesAreTriedInOrderWithAWaitBeforeEach)
{
    media.Cam(0).accepts = {{640, 480}};
    Start();
    ASSERT_EQ(media.Cam(0).starts.size(), 5u);
    // The fallback list in order is 176 x 144 (0), 320 x 240 (1), 352 x 288 (2), 640 x 480 (3), so
    // the accepted size lands at index 3.
    const std::vector<std::pair<int, int>> tried = {{352, 288}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};
    for (std::size_t i = 0; i < tried.size(); ++i) {
        EXPECT_EQ(media.Cam(0).starts[i].width, tried[i].first) << i;
        EXPECT_EQ(media.Cam(0).starts[i].height, tried[i].second) << i;
    }
    EXPECT_EQ(waits, (std::vector<int>{200, 200, 200, 200}));
    EXPECT_EQ(capture.Config().camera[0].bSize, 3);
    EXPECT_EQ(mask, 1);
}

TEST_F(DeviceCapture, ACameraThatNeverStartsIsLeftWithoutCaptureButItsInputIsSelected)
{
    media.Cam(0).failAll = true;
    Start("[VideoConfig-1]\nCommPort=1\nCameraType=1\n");
    // One first try plus seven fallbacks gives eight starts, and a wait comes before each fallback
    // only, hence seven waits.
    EXPECT_EQ(media.Cam(0).starts.size(), 8u);
    EXPECT_EQ(waits.size(), 7u);
    EXPECT_EQ(media.Cam(0).inputs, std::vector<int>{0});
    EXPECT_TRUE(media.Cam(0).encodeModes.empty());
    EXPECT_EQ(mask, 0);
    // A port and camera type are set, yet a camera that never started gets no driver.
    EXPECT_EQ(capture.Driver(0), nullptr);
    EXPECT_EQ(view.devices.back()[0], 0);
}

TEST_F(FourCameras, EachCameraWithAControlCapturesOnItsOwnDevice)
{
    // Camera 3 still has a control but is never started, because counting stops at the first
    // missing one.
    media.cameras[2].reset();  // no media control for camera 2: the cameras end there
    media.Cam(1).failAll = true;
    Start();
    EXPECT_EQ(media.Cam(0).starts.at(0).device, 0);
    EXPECT_EQ(media.Cam(1).starts.at(0).device, 1);
    EXPECT_TRUE(media.Cam(3).starts.empty());
    // Camera 1 failing every start does not clear the mask while camera 0 started, and it still
    // counts toward bVideoCount 2.
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(capture.Config().bVideoCount, 2);
    EXPECT_EQ(view.devices.back(), (std::vector<int>{1, 1, 2, 0, 3, 0}));
}

TEST_F(DeviceCapture, DriversFollowPortAndProtocolAndCommandsReachThem)
{
    Start("[VideoConfig-1]\nCommPort=2\nCameraType=6\n");
    ASSERT_NE(capture.Driver(0), nullptr);
    // CameraType 6 asks the factory for row 5 at address 0, and the port is set on the driver
    // right after.
    EXPECT_EQ(driverLog, (std::vector<std::string>{"made 5 for 0", "port 2"}));
    const std::pair<BYTE, const char*> rows[] = {{0, "stop"}, {1, "left"},    {2, "right"},    {3, "up"},
                                                 {4, "down"}, {5, "zoom in"}, {6, "zoom out"}, {7, "stop"}};
    for (const auto& [command, what] : rows) {
        driverLog.clear();
        capture.ControlCamera(0, command);
        EXPECT_EQ(driverLog, std::vector<std::string>{what}) << int(command);
    }
    driverLog.clear();
    // Camera 1 and 3 have no driver; 4, 255 and -1 lie outside the cameras, and none of them may
    // reach a driver.
    for (int camera : {1, 3, 4, 255, -1})
        capture.ControlCamera(camera, 1);  // no driver, or no such camera
    EXPECT_TRUE(driverLog.empty());
    // Stopping destroys the driver, stops each started camera once and ends with playback stopped.
    capture.StopAVCapture();
    EXPECT_EQ(driverLog, std::vector<std::string>{"destroyed"});
    EXPECT_EQ(media.Cam(0).stops, 1);
    EXPECT_EQ(media.audio.calls.back(), "stop play");
}

TEST_F(DeviceCapture, AnEditCopyEqualToTheConfigurationChangesAndSavesNothing)
{
    Start();
    // The ini file is removed after start so any save would show up as a new section.
    std::remove(path.c_str());
    // The edit copy equals the config, so apply finds nothing changed: no restart, relay, view
    // update, audio call or save.
    capture.EditCopy() = capture.Config();
    capture.ApplyConfig();
    EXPECT_FALSE(capture.Changed());
    EXPECT_EQ(media.Cam(0).starts.size(), 1u);
    EXPECT_TRUE(media.relays.empty());
    EXPECT_EQ(view.devices.size(), 1u);
    EXPECT_EQ(media.audio.calls.size(), 2u);
    EXPECT_EQ(qv::IniFile::SectionNames(path).size(), 0u);
}

TEST_F(DeviceCapture, AppliedEditRestartsWhatChangedAndReportsAFailedRestart)
{
    Start();
    ST_DEVICE_CONFIG& edit = capture.EditCopy();
    edit.bUseTCP = 1;
    edit.bAudioPlayer = 1;
    edit.bVAD = 0;
    edit.camera[0].bNetStatus = 3;
    capture.ApplyConfig();
    EXPECT_EQ(tcp, 1);
    // Only the TCP change produces a relay call.
    EXPECT_EQ(media.relays, (std::vector<std::pair<int, BOOL>>{{0, 1}}));
    // The player change stops and restarts playback, and the VAD change sends its parameter again
    // with 0.
    EXPECT_EQ(media.audio.calls, (std::vector<std::string>{"capture 0", "play 0", "stop play", "play 1"}));
    EXPECT_EQ(media.audio.params.back(), (std::pair<DWORD, int>{103, 0}));
    EXPECT_EQ(media.Cam(0).starts.size(), 1u) << "the network condition needs no restart";
    // The new network condition is sent as encode mode {1, 12, 12} without restarting the camera.
    EXPECT_EQ(media.Cam(0).encodeModes.back(), (std::vector<int>{1, 12, 12}));
    EXPECT_TRUE(capture.Changed());
    EXPECT_EQ(capture.Config().camera[0].bNetStatus, 3);
    // The flag is cleared so the second half checks only the frame-rate change.
    capture.ClearChanged();

    // A new frame rate restarts the camera; when that fails the window hears of it.
    media.Cam(0).failAll = true;
    capture.EditCopy().camera[0].bFrameRate = 10;
    capture.ApplyConfig();
    EXPECT_EQ(media.Cam(0).starts.back().frameRate, 10);
    EXPECT_EQ(view.failures, std::vector<WORD>{kOwn});
    EXPECT_EQ(view.noCameraNotices, 1);
    // A failed restart leaves the window told of no camera and the mask at 0.
    EXPECT_EQ(view.devices.back(), (std::vector<int>{0, 1, 255, 255, 255, 255}));
    EXPECT_EQ(capture.VideoMask(), 0);
}

// A chair's record with every byte 0xFF: held to the ranges before it is used, so the
// maximum level names no level past the table and nothing out of range is saved.
TEST_F(DeviceCapture, AReceivedRecordIsClampedAppliedAndSaved)
{
    // Two levels are read, so any maximum level above 2 lies past the table.
    Start("[VideoParam]\nLevelNum=2\n[VideoLevel-1]\nLevelName=256K\n[VideoLevel-2]\nLevelName=512K\n");
    ST_DEVICE_CONFIG wild;
    std::memset(&wild, 0xFF, sizeof(wild));
    capture.ApplyReceived(wild);
    const StartCall& s = media.Cam(0).starts.back();
    // One start came from Start and one from applying the received record.
    EXPECT_EQ(media.Cam(0).starts.size(), 2u);
    EXPECT_EQ(s.maxBitRate, 0);
    EXPECT_EQ(s.frameRate, 15);
    // A received record is applied and saved yet does not raise the changed flag that a local edit
    // does.
    EXPECT_FALSE(capture.Changed());
    const std::pair<const char*, const char*> saved[] = {{"MaxBitrate", "0"},    {"FrameRate", "15"},
                                                         {"KeyInterval", "255"}, {"CommPort", "0"},
                                                         {"CameraType", "0"},    {"NetStatus", "0"}};
    for (const auto& [key, value] : saved)
        EXPECT_EQ(qv::IniFile::GetString("VideoConfig-1", key, "", path), value) << key;
    EXPECT_EQ(qv::IniFile::GetString("VideoParam", "Capture", "", path), "3");
    EXPECT_EQ(qv::IniFile::GetString("AudioConfig", "Capture", "", path), "0");
}

// The engine's size change reaches camera (media id & 3), and only when that camera has a
// media control.
TEST_F(FourCameras, SizeChangeReachesTheCameraOfTheMediaId)
{
    media.cameras[2].reset();
    Start();
    // 41 & 3 is 1, 42 & 3 is 2 (camera 2 has no control, so nothing happens), 43 & 3 is 3; camera
    // 0 gets no call.
    capture.ChangeVideoSize(kOwn + 1, 1);
    capture.ChangeVideoSize(kOwn + 2, 1);
    capture.ChangeVideoSize(kOwn + 3, 0);
    EXPECT_EQ(media.Cam(1).widths, std::vector<int>{1});
    EXPECT_EQ(media.Cam(3).widths, std::vector<int>{0});
    EXPECT_TRUE(media.Cam(0).widths.empty());
}
