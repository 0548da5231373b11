// The video engine's interface: users, the video-engine log and its file, the test
// switches, the device list, the capture calls over an open capture graph, the encoder
// table and factories, and the render calls.

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <vector>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>

#include "media/devices/DSCapture.h"
#include "media/devices/TestPatternCamera.h"
#include "media/devices/V4l2VirtualIo.h"
#include "media/devices/tests/FakeV4l2Device.h"
#include "media/video/ICapturePropertySource.h"
#include "media/video/QuvelanV.h"
#include "media/video/VideoCapEncDS.h"
#include "media/video/VideoCodecFactory.h"
#include "media/video/VideoLog.h"
#include "media/video/VideoRender.h"
#include "media/video/tests/EncodedClip.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace {

// The success flag of ReadFileBytes is dropped and `bytes` starts empty; the tests only compare
// what comes back with the text they expect.
std::string ReadFile(const std::string& path)
{
    std::string bytes;
    qv::ReadFileBytes(path, bytes);
    return bytes;
}

// A host folder of the test's own with its "log" subfolder.
class Engine : public testing::Test {
protected:
    // mkdtemp rewrites the XXXXXX in place, so `pattern` becomes the new folder's name; the "log"
    // subfolder is made beforehand because the engine opens its log file there, and a missing
    // folder makes the open fail.
    void SetUp() override
    {
        char pattern[] = "/tmp/quvelanv.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
        ASSERT_TRUE(qv::MakeDirs(folder + "log"));
        QuvelanVSetHostFolder(folder);
    }
    void TearDown() override
    {
        // The engine counts its users, and a failed test can leave some behind; uninitialising
        // down to zero closes the log file before the folder is removed, and the error_code form
        // of remove_all does not throw.
        while (QuvelanVUserCount() > 0)
            QuvelanVUninitialize();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string LogPath() const { return folder + "log/QuvlV.log"; }
    std::string folder;
};

TEST_F(Engine, FirstUserOpensTheLogLaterUsersKeepItLastUserClosesIt)
{
    // A log left by a previous run must be moved aside to QuvlV.log.bak when the first user
    // initialises.
    ASSERT_TRUE(qv::WriteFileAtomic(LogPath(), "previous run\n", 0644));
    ASSERT_EQ(QuvelanVInitialize(), 1);
    EXPECT_EQ(QuvelanVUserCount(), 1);
    EXPECT_EQ(ReadFile(LogPath() + ".bak"), "previous run\n");
    WriteVideoLog(TRACE_LEVEL_ERROR, "first user line\n");

    // A second Initialize only adds a user: it neither reopens nor rotates the file.
    ASSERT_EQ(QuvelanVInitialize(), 1);
    EXPECT_EQ(QuvelanVUserCount(), 2);
    WriteVideoLog(TRACE_LEVEL_ERROR, "second user line\n");
    // Level 5 is expected to be filtered out, while the error-level lines are written.
    WriteVideoLog(5, "rate line\n");

    std::string log = ReadFile(LogPath());
    // The header line is followed directly by both users' lines, so both users write to the one
    // stream that was opened.
    EXPECT_NE(log.find("print use version 2.8.0418.1100\nfirst user line\nsecond user line\n"), std::string::npos)
        << log;
    // A search for a second header, starting one character past the first, must find nothing.
    EXPECT_EQ(log.find("print use version", log.find("print use version") + 1), std::string::npos) << "opened once";
    EXPECT_EQ(log.find("rate line"), std::string::npos);
    EXPECT_EQ(ReadFile(LogPath() + ".bak"), "previous run\n") << "a second user does not rotate the file";

    EXPECT_EQ(QuvelanVUninitialize(), 1);
    EXPECT_EQ(QuvelanVUserCount(), 1);
    EXPECT_TRUE(VideoEngineLog().IsFileOpen()) << "the first user's stream still writes";
    // Setting the written-byte count past CTraceLog::kCap checks that a line is still written once
    // the counter is over the cap.
    VideoEngineLog().SetBytesWritten(CTraceLog::kCap + 1);
    WriteVideoLog(TRACE_LEVEL_ERROR, "after one left\n");
    EXPECT_EQ(QuvelanVUninitialize(), 1);
    EXPECT_EQ(QuvelanVUserCount(), 0);
    EXPECT_FALSE(VideoEngineLog().IsFileOpen());
    // After the last user has gone the file is closed, and this line must not appear in it.
    WriteVideoLog(TRACE_LEVEL_ERROR, "after the last\n");

    log = ReadFile(LogPath());
    EXPECT_NE(log.find("after one left\n"), std::string::npos) << "no size cap";
    EXPECT_EQ(log.find("after the last"), std::string::npos);
    // No carriage return after the header: lines written with "\n" are stored with the LF alone.
    EXPECT_EQ(log.find('\r', log.find("print use")), std::string::npos) << "lines keep their LF";

    // An extra Uninitialize at zero still answers 1 and the count stays at 0.
    EXPECT_EQ(QuvelanVUninitialize(), 1) << "one too many is harmless";
    EXPECT_EQ(QuvelanVUserCount(), 0);
}

TEST_F(Engine, ALogThatCannotBeOpenedSaysSoOnItsOtherOutputs)
{
    std::string debug;
    // The debug sink receives what the engine writes to its other output; it is cleared at the end
    // because the lambda refers to the local `debug`.
    VideoEngineLog().SetDebugSink([&](const char* text, std::size_t n) { debug.append(text, n); });
    // The host folder has no log subfolder, so the file cannot be opened, yet Initialize still
    // answers 1.
    QuvelanVSetHostFolder(folder + "missing/");
    EXPECT_EQ(QuvelanVInitialize(), 1);
    EXPECT_FALSE(VideoEngineLog().IsFileOpen());
    EXPECT_NE(debug.find("Error opening log file " + folder + "missing/log/QuvlV.log\n"), std::string::npos) << debug;
    VideoEngineLog().SetDebugSink(nullptr);
}

TEST_F(Engine, TestSwitchesAreReadOnEachInitialisation)
{
    struct Case {
        const char* showdec;
        const char* showlocal;
        BOOL dec, local;
    };
    // Each Initialize reads both switches again from log/test.ini under the host's log folder.
    const std::string ini = folder + "log/test.ini";
    EXPECT_EQ(QuvelanVInitialize(), 1);
    EXPECT_EQ(QuvelanVShowDec(), 0) << "no file: off";
    EXPECT_EQ(QuvelanVShowLocal(), 0);
    for (const Case& c :
         {Case{"1", nullptr, 1, 0}, Case{nullptr, "1", 0, 1}, Case{"1", "2", 1, 2}, Case{"0", "0", 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.dec) + "/" + std::to_string(c.local));
        ASSERT_TRUE(qv::IniFile::WriteString("test", "showdec", c.showdec, ini));
        ASSERT_TRUE(qv::IniFile::WriteString("test", "showlocal", c.showlocal, ini));
        EXPECT_EQ(QuvelanVInitialize(), 1);
        EXPECT_EQ(QuvelanVShowDec(), c.dec);
        EXPECT_EQ(QuvelanVShowLocal(), c.local);
    }
}

TEST(VideoDevices, CamerasInDeviceOrderThenTheTestPatternLast)
{
    CV4l2VirtualIo io;
    auto camera = std::make_shared<CFakeV4l2Device>("USB Camera");
    camera->AddFormat(V4L2_PIX_FMT_YUYV, {{640, 480}});
    io.AddDevice("/dev/video0", camera);
    // The static device calls list the devices of this local virtual io; it is reset at the end so
    // no later test reaches the destroyed io.
    SetDefaultV4l2Io(&io);
    char name[64];
    ASSERT_EQ(CDSCapture::GetDevicesCount(), 2);
    // The one fake camera comes first; the answer 10 is the length of its name without the
    // terminator.
    EXPECT_EQ(CDSCapture::GetDevicesName(0, name, sizeof name), 10);
    EXPECT_STREQ(name, "USB Camera");
    EXPECT_GT(CDSCapture::GetDevicesName(1, name, sizeof name), 0);
    EXPECT_STREQ(name, CTestPatternCamera::kCardName);
    // Index 2 is past the two entries, so nothing is copied and the answer is 0.
    EXPECT_EQ(CDSCapture::GetDevicesName(2, name, sizeof name), 0);
    SetDefaultV4l2Io(nullptr);
}

TEST(VideoCapture, ControlCallsReachTheOpenCaptureAndDestroyClearsTheHandle)
{
    CV4l2VirtualIo io;
    auto card = std::make_shared<CFakeV4l2Device>("Capture Card");
    card->AddFormat(V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}});
    card->AddInput({"Composite1", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL});
    card->AddInput({"S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL});
    card->AddControl({V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 1, 128, 128});
    io.AddDevice("/dev/video0", card);
    CDSCapture* handle = new CDSCapture(&io);
    const ST_CAPTURE_PARAM param{0, 640, 480, 25, 0};
    ASSERT_EQ(handle->StartCapture(&param), 1);

    char name[32];
    int value = -1, size[2] = {0, 0};
    EXPECT_EQ(QuvelanVCapGetInputCount(handle), 2);
    // Input 1 is the card's "S-Video", expected back as "Video SVideo"; the answer 12 is that
    // name's length.
    EXPECT_EQ(QuvelanVCapGetInputName(handle, 1, name, sizeof name), 12);
    EXPECT_STREQ(name, "Video SVideo");
    EXPECT_EQ(QuvelanVCapSelectInput(handle, 1), 1);
    EXPECT_EQ(card->CurrentInput(), 1);
    EXPECT_GT(QuvelanVCapGetSizeCount(handle), 0);
    // The wrapper's answer must equal the capture's own GetSize for the same index.
    EXPECT_EQ(QuvelanVCapGetSize(handle, 0, size), handle->GetSize(0, size));
    EXPECT_EQ(QuvelanVCapSetVideoColor(handle, CDSCapture::kBrightness, 50), 1);
    EXPECT_EQ(QuvelanVCapGetVideoColor(handle, CDSCapture::kBrightness, &value), 1);
    EXPECT_EQ(value, 50);
    std::vector<CaptureControl> shown;
    // The presenter captures `shown` by reference and is cleared again before the test ends; it is
    // expected to see only brightness, the one control this card has.
    QuvelanVSetPropertyPagePresenter([&](std::shared_ptr<ICapturePropertySource> source, void*) {
        shown = source->GetControls();
        return 1;
    });
    EXPECT_EQ(QuvelanVCapShowPropertyPage(handle, nullptr), 1);
    QuvelanVSetPropertyPagePresenter({});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "Brightness");

    // Destroy sets the caller's pointer to nullptr, so a second destroy finds nothing and answers
    // 0.
    EXPECT_EQ(QuvelanVCapDestroy(&handle), 1);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(QuvelanVCapDestroy(&handle), 0);
}

TEST(VideoCapture, NullHandlesAnswerZero)
{
    CDSCapture* none = nullptr;
    char name[8];
    int value = 0, size[2];
    BITMAPINFOHEADER format{};
    VIDEO_RECT rect{};
    // Every call with a null handle answers 0, including destroy through a pointer holding null
    // and destroy given a null pointer itself.
    const int results[] = {QuvelanVCapReset(none, nullptr),
                           QuvelanVCapSetActive(none, 1),
                           QuvelanVCapShowPropertyPage(none, nullptr),
                           QuvelanVCapGetInputCount(none),
                           QuvelanVCapGetInputName(none, 0, name, sizeof name),
                           QuvelanVCapSelectInput(none, 0),
                           QuvelanVCapGetSizeCount(none),
                           QuvelanVCapGetSize(none, 0, size),
                           QuvelanVCapGetVideoColor(none, 1, &value),
                           QuvelanVCapSetVideoColor(none, 1, 1),
                           QuvelanVCapGetTVFormat(none, &value),
                           QuvelanVCapSetTVFormat(none, 1),
                           QuvelanVCapAddPreview(none, nullptr),
                           QuvelanVCapRemovePreview(none, 1),
                           QuvelanVCapEnablePreview(none, 1, 1),
                           QuvelanVCapSetPreviewRect(none, 1, &rect),
                           QuvelanVCapSetPreviewText(none, 1, "a"),
                           QuvelanVCapAddPreviewText(none, 1, "a", 0, 0),
                           QuvelanVCapSetPreviewLogo(none, 1, "a.bmp", 254),
                           QuvelanVCapAddPreviewLogo(none, 1, "a.bmp", 0, 0),
                           QuvelanVCapSnapshotPreview(none, 1, "a.bmp"),
                           QuvelanVCapSetPreviewSink(none, 1, nullptr, nullptr),
                           QuvelanVCapGetPreviewFormat(none, 1, &format),
                           QuvelanVCapDestroy(&none),
                           QuvelanVCapDestroy(nullptr)};
    for (int r : results)
        EXPECT_EQ(r, 0);
}

// The create call starts a capture-and-encode object on the chosen camera; encoding runs
// while the capture is active, and destroying it ends the frames.
TEST(VideoCapture, CreateStartsEncodingTheTestPatternAndDestroyEndsIt)
{
    // The callback runs on the engine's thread: under the lock it records the key flag of each
    // frame that has bytes and wakes the waiting test; an empty frame still wakes it but is not
    // counted.
    struct Frames {
        std::mutex lock;
        std::condition_variable arrived;
        std::vector<int> keys;
        static void Callback(void* user, const char*, int length, int keyFrame)
        {
            auto* self = static_cast<Frames*>(user);
            std::lock_guard guard(self->lock);
            if (length > 0)
                self->keys.push_back(keyFrame);
            self->arrived.notify_all();
        }
    } frames;

    std::string debug;
    VideoEngineLog().SetDebugSink([&](const char* text, std::size_t n) { debug.append(text, n); });
    ST_CAPENC_PARAM p{};
    // GetDevicesCount is one past the last index, so the create must fail and log why.
    p.nDevice = CDSCapture::GetDevicesCount();  // past the list
    p.nWidth = 176;
    p.nHeight = 144;
    p.nCodec = 0;
    p.nFrameRate = 25;
    p.nVBRQuqlity = 60;
    p.nBitRate = 200000;
    p.nKeyFrameInterval = 5;
    p.nComplexity = 1;
    EXPECT_EQ(QuvelanVCapCreate(nullptr, &frames, &Frames::Callback), nullptr);
    EXPECT_EQ(QuvelanVCapCreate(&p, &frames, &Frames::Callback), nullptr);
    EXPECT_NE(debug.find("QuvelanVCapCreate: capture of device"), std::string::npos) << debug;
    VideoEngineLog().SetDebugSink(nullptr);

    // The last index is the test-pattern camera, which produces frames with no real device
    // present.
    p.nDevice = CDSCapture::GetDevicesCount() - 1;  // the test pattern
    CDSCapture* capture = QuvelanVCapCreate(&p, &frames, &Frames::Callback);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(QuvelanVCapSetActive(capture, TRUE), 1);
    {
        std::unique_lock guard(frames.lock);
        // Waits up to 60 s for three frames; the predicate is rechecked on every wake, so spurious
        // wakeups do not end the wait early.
        ASSERT_TRUE(frames.arrived.wait_for(guard, std::chrono::seconds(60), [&] { return frames.keys.size() >= 3; }));
        EXPECT_EQ(frames.keys.front(), 1);  // the first frame sent is a key frame
    }
    // With no preview maker set, adding a preview answers 0 while encoding goes on.
    EXPECT_EQ(QuvelanVCapAddPreview(capture, nullptr), 0);  // no preview maker in this program
    EXPECT_EQ(QuvelanVCapDestroy(&capture), 1);
    EXPECT_EQ(capture, nullptr);
}

TEST(VideoEngineFactories, EachCodecTypeOfTheTableMakesAWorkingPair)
{
    const BITMAPINFOHEADER format = MakeFormat(176, 144, kFourCC_I420, 12);
    const VIDEO_ENCODE_PARAM param = testpattern::ClipParam(15, 15, 80);
    // Each row of the encoder table gives a codec type, and both factories must accept that type
    // for the same I420 format; the stop calls set the pointers to nullptr.
    for (int row = 0; row < VIDEO_Encode_GetCount(); ++row) {
        int type = 0;
        ASSERT_EQ(VIDEO_Encode_GetType(row, &type), 1);
        SCOPED_TRACE(type);
        CVideoEncoder* encoder = VIDEO_Encode_StartCompress(type, &format, &param);
        ASSERT_NE(encoder, nullptr);
        CVideoDecoder* decoder = VIDEO_Decode_StartDecompress(type, &format);
        ASSERT_NE(decoder, nullptr);
        VIDEO_Encode_StopCompress(&encoder);
        VIDEO_Decode_StopDecompress(&decoder);
        EXPECT_EQ(encoder, nullptr);
        EXPECT_EQ(decoder, nullptr);
    }
    // Null objects and null frames answer 0 on both paths.
    EXPECT_EQ(VIDEO_Encode_Compress(nullptr, nullptr), 0);
    EXPECT_EQ(VIDEO_Decode_Decompress(nullptr, nullptr), 0);
}

// The render calls are declared with the shapes their callers use; the render-decode
// objects behind them come with the receiving side.
TEST(VideoRenderCalls, DeclaredWithTheirCallersShapes)
{
    // Compile-time checks only: each call's type must match exactly, so a changed parameter or
    // return type fails the build rather than the run.
    static_assert(std::is_same_v<decltype(&VIDEORenderCreate), HRENDER (*)(IVideoRenderTarget*)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderDestroy), int (*)(HRENDER)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderWrite), int (*)(HRENDER, const BYTE*, int)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderSetPos), int (*)(HRENDER, const VIDEO_RECT*)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderEnable), int (*)(HRENDER, BOOL)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderRedraw), int (*)(HRENDER)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderSetNotify), int (*)(HRENDER, IVideoRenderTarget*)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderSetText), int (*)(HRENDER, const char*)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderAddLogo), int (*)(HRENDER, const char*, int, int)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderSetLogo), int (*)(HRENDER, const char*, int)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderSnapshot), int (*)(HRENDER, const char*)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderSetFrameSink), int (*)(HRENDER, void*, IVideoFrameSink*)>);
    static_assert(std::is_same_v<decltype(&VIDEORenderGetFrameFormat), int (*)(HRENDER, BITMAPINFOHEADER*)>);
    // The rectangle's layout is pinned at 16 bytes.
    static_assert(sizeof(VIDEO_RECT) == 16);
}

}  // namespace
