// A video window records what it shows: its record command leaves a WMV file in the
// record folder that libavformat opens with the window's picture and the local sound; a
// change of picture size starts a second file; stopping while the renderer still
// delivers pictures finishes the file.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "client/panels/ClientSettings.h"
#include "client/panels/Qdlgbase.h"
#include "client/panels/VideoRecorder.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/VideoLiveSupport.h"
#include "client/tests/VideoWindowFakes.h"
#include "client/video/VideoMenu.h"
#include "media/control/QVMedia.h"
#include "recorder/tests/WmvFileProbe.h"

using namespace maintest;
using namespace videotest;

namespace {

// A still grey pattern as a bottom-up RGB32 picture, and its luma after recording.
std::uint8_t Grey(int x, int y)
{
    return static_cast<std::uint8_t>(128 + 90 * std::sin(x / 15.0) * std::cos(y / 11.0));
}

std::vector<BYTE> Picture(int w, int h)
{
    std::vector<BYTE> out(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &out[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
            p[0] = p[1] = p[2] = Grey(x, y);
        }
    return out;
}

std::vector<std::uint8_t> Luma(int w, int h)
{
    std::vector<std::uint8_t> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[static_cast<size_t>(y) * w + x] = GreyLuma(Grey(x, y));
    return out;
}

// 20 ms of a 1 kHz tone at 16000 samples/s, as the sound engine's mix callback gives it.
std::vector<BYTE> ToneBlock(int index)
{
    return PcmTone(index * 320, 320, 1000, 10000);
}

std::vector<std::string> WmvFiles(const std::string& folder)
{
    std::vector<std::string> files;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".wmv")
                files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Pictures (and sound) the way the engine's threads deliver them, one every 30 ms.
void Deliver(IVideoFrameSink* sink, int w, int h, int count, bool sound)
{
    const std::vector<BYTE> picture = Picture(w, h);
    for (int i = 0; i < count; ++i) {
        sink->OnVideoFrame(nullptr, w, h, picture.data(), static_cast<int>(picture.size()));
        if (sound) {
            const std::vector<BYTE> pcm = ToneBlock(i);
            CVideoRecorder::OnAudioData(nullptr, pcm.data(), static_cast<int>(pcm.size()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

class WindowRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_clientSettings.recordPath = dir.Path() + "/rec";
        frame.Create();
        window = frame.AssignVideoWindow(kMediaId, 1);
        ASSERT_NE(window, nullptr);
        frame.SetVideoView(kMediaId, "李娜", &view, nullptr);
    }

    static constexpr WORD kMediaId = 12;
    ClientDir dir;
    OfflineFrame frame;
    FakeView view;  // 320 x 240, 32 bits
    Qdlgbase* window = nullptr;
};

}  // namespace

TEST_F(WindowRecord, RecordCommandLeavesAPlayableFileInTheRecordFolder)
{
    window->OnCommand(ID_MENU_VREC);
    ASSERT_TRUE(window->IsRecording());
    ASSERT_NE(view.sink, nullptr);
    std::thread renderer([&] { Deliver(view.sink, 320, 240, 20, true); });
    renderer.join();
    window->OnCommand(ID_MENU_VREC);
    EXPECT_FALSE(window->IsRecording());
    EXPECT_EQ(view.sink, nullptr);

    // <record folder>/<member name>/Rec320x240_<local time>.wmv
    const std::vector<std::string> files = WmvFiles(g_clientSettings.recordPath + "/李娜");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(files[0]).filename().string().rfind("Rec320x240_", 0), 0u) << files[0];
    const WmvFileInfo file = ProbeWmvFile(files[0]);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.format, "asf");
    const WmvStreamInfo* video = file.Stream(true);
    const WmvStreamInfo* audio = file.Stream(false);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "wmv2");
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    EXPECT_EQ(audio->codec, "wmav2");
    // The recorder's two-sample queue drops what finds it full; on a loaded machine only
    // the first picture and tone block are sure to find room (the recorder's own tests
    // count every sample it takes).
    ASSERT_GE(file.lumaPictures.size(), 1u);
    for (const auto& luma : file.lumaPictures)
        EXPECT_GT(PlanePsnr(luma, Luma(320, 240)), 28.0);
    ASSERT_GE(file.sound.size(), 320u);
    EXPECT_EQ(StrongestFrequency(file.sound, 16000, {500, 1000, 2000}), 1000);
}

TEST(VideoRecorder, PictureSizeChangeStartsASecondFile)
{
    ClientDir dir;
    const std::string folder = dir.Path() + "/rec/size";
    CVideoRecorder recorder;
    recorder.Stop();  // nothing recording: harmless
    EXPECT_TRUE(recorder.FilePath().empty());

    ASSERT_TRUE(recorder.Start(MakeFormat(176, 144, BI_RGB, 32), folder));
    const std::string first = recorder.FilePath();
    Deliver(recorder.Sink(), 176, 144, 5, false);
    Deliver(recorder.Sink(), 352, 288, 5, false);
    const std::string second = recorder.FilePath();
    recorder.Stop();
    recorder.Stop();

    EXPECT_NE(first, second);
    EXPECT_EQ(std::filesystem::path(first).filename().string().rfind("Rec176x144_", 0), 0u) << first;
    EXPECT_EQ(std::filesystem::path(second).filename().string().rfind("Rec352x288_", 0), 0u) << second;
    EXPECT_EQ(WmvFiles(folder).size(), 2u);
    const WmvFileInfo a = ProbeWmvFile(first), b = ProbeWmvFile(second);
    ASSERT_TRUE(a.Stream(true) && b.Stream(true));
    EXPECT_EQ(a.Stream(true)->width, 176);
    EXPECT_EQ(b.Stream(true)->width, 352);
    EXPECT_GE(a.lumaPictures.size(), 1u);
    EXPECT_GE(b.lumaPictures.size(), 1u);
}

// Recording pressed before the receiver has decoded a picture: the first picture names
// and makes the file.
TEST(VideoRecorder, AReceiverWithoutASizeYetRecordsFromItsFirstPicture)
{
    ClientDir dir;
    const std::string folder = dir.Path() + "/rec/early";
    CVideoRecorder recorder;
    ASSERT_TRUE(recorder.Start(MakeFormat(0, 0, BI_RGB, 0), folder));
    EXPECT_TRUE(recorder.FilePath().empty());
    EXPECT_TRUE(WmvFiles(folder).empty());
    Deliver(recorder.Sink(), 176, 144, 3, false);
    const std::string path = recorder.FilePath();
    recorder.Stop();
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("Rec176x144_", 0), 0u) << path;
    ASSERT_EQ(WmvFiles(folder).size(), 1u);
    const WmvFileInfo file = ProbeWmvFile(path);
    ASSERT_TRUE(file.Stream(true));
    EXPECT_EQ(file.Stream(true)->width, 176);
    EXPECT_GE(file.lumaPictures.size(), 1u);
}

// Two windows recording get the same local sound; stopping one keeps it going to the other.
TEST(VideoRecorder, TwoWindowsShareTheSound)
{
    ClientDir dir;
    CVideoRecorder first, second;
    ASSERT_TRUE(first.Start(MakeFormat(176, 144, BI_RGB, 32), dir.Path() + "/rec/a"));
    ASSERT_TRUE(second.Start(MakeFormat(176, 144, BI_RGB, 32), dir.Path() + "/rec/b"));
    const std::string a = first.FilePath(), b = second.FilePath();
    const std::vector<BYTE> picture = Picture(176, 144);
    for (int i = 0; i < 30; ++i) {
        if (i == 15) {
            first.Stop();
            EXPECT_FALSE(second.FilePath().empty());
        }
        first.OnVideoFrame(nullptr, 176, 144, picture.data(), static_cast<int>(picture.size()));
        second.OnVideoFrame(nullptr, 176, 144, picture.data(), static_cast<int>(picture.size()));
        const std::vector<BYTE> pcm = ToneBlock(i);
        CVideoRecorder::OnAudioData(nullptr, pcm.data(), static_cast<int>(pcm.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    second.Stop();
    // Each queue keeps at least the first tone block (see above); the second file goes on
    // after the first has stopped.
    const WmvFileInfo fa = ProbeWmvFile(a), fb = ProbeWmvFile(b);
    ASSERT_GE(fa.sound.size(), 320u);
    ASSERT_GE(fb.sound.size(), 320u);
    EXPECT_EQ(StrongestFrequency(fa.sound, 16000, {500, 1000, 2000}), 1000);
    EXPECT_EQ(StrongestFrequency(fb.sound, 16000, {500, 1000, 2000}), 1000);
}

TEST(VideoRecorder, StopWhileTheRendererDeliversFinishesTheFile)
{
    ClientDir dir;
    const std::string folder = dir.Path() + "/rec/busy";
    CVideoRecorder recorder;
    ASSERT_TRUE(recorder.Start(MakeFormat(176, 144, BI_RGB, 32), folder));
    const std::string path = recorder.FilePath();
    std::atomic<bool> run{true};
    std::atomic<int> delivered{0};
    std::thread renderer([&] {
        const std::vector<BYTE> picture = Picture(176, 144);
        const std::vector<BYTE> pcm = ToneBlock(0);
        while (run) {
            // Every other picture at another size: files close and open under the stop.
            const int w = delivered % 8 < 4 ? 176 : 160;
            recorder.OnVideoFrame(nullptr, w, 144, picture.data(), static_cast<int>(picture.size()));
            CVideoRecorder::OnAudioData(nullptr, pcm.data(), static_cast<int>(pcm.size()));
            ++delivered;
            std::this_thread::yield();
        }
    });
    while (delivered < 40)
        std::this_thread::yield();
    recorder.Stop();
    run = false;
    renderer.join();
    recorder.Stop();
    EXPECT_TRUE(recorder.FilePath().empty());
    const WmvFileInfo file = ProbeWmvFile(path);
    ASSERT_TRUE(file.opened);
    ASSERT_TRUE(file.Stream(true));
    for (const std::string& other : WmvFiles(folder))
        EXPECT_TRUE(ProbeWmvFile(other).opened) << other;
}

// A live camera through the real engine and the reference servers: the recording holds
// the decoded pictures at the camera's size beside a sound stream.
TEST(LiveWindowRecord, RecordsTheDecodedCamera)
{
    if (QVMedia_Video_GetDevicesCount() != 1)
        GTEST_SKIP() << "a camera is attached: the test pattern is not the only camera";
    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers{{"张伟", "pw"}, {"李娜", "pw"}};
    auto viewer = LoginFrame(servers, "张伟", "pw");
    ASSERT_NE(viewer, nullptr);
    auto camera = videolive::JoinCamera(servers, "李娜", "pw", 176, 144, 15);
    ASSERT_TRUE(camera->Ok());
    const WORD id = camera->UserId();
    ASSERT_TRUE(WaitUntil([&] {
        const ST_USER_INFO* member = viewer->FindUser(id);
        return member && (member->bHasVideo & 1);
    }));
    g_clientSettings.recordPath = dir.Path() + "/rec";
    viewer->RecvVideo(id, true);
    Qdlgbase* window = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = viewer->FindVideoWindow(id);
            return window && window->HasPicture();
        },
        30000));

    window->OnCommand(ID_MENU_VREC);
    ASSERT_TRUE(window->IsRecording());
    EXPECT_TRUE(videolive::WaitForAdvance(*window, 10));
    window->OnCommand(ID_MENU_VREC);
    EXPECT_FALSE(window->IsRecording());

    const std::vector<std::string> files = WmvFiles(g_clientSettings.recordPath + "/李娜");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(files[0]).filename().string().rfind("Rec176x144_", 0), 0u) << files[0];
    const WmvFileInfo file = ProbeWmvFile(files[0]);
    ASSERT_TRUE(file.Stream(true) && file.Stream(false));
    EXPECT_EQ(file.Stream(true)->width, 176);
    EXPECT_EQ(file.Stream(true)->height, 144);
    // The recorder's two-sample queue drops what arrives while both are taken, so a
    // loaded machine may keep only a few of the pictures shown; the recorder's own tests
    // count every sample it takes.
    EXPECT_GE(file.lumaPictures.size(), 1u);
}
