// The render calls as the receiver and the client use them: handles, unknown handles, the
// whole receive path from the existing encoders to pictures in a window, and calls from
// several threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "media/imgfx/ImgFx.h"
#include "media/render/RenderRegistry.h"
#include "media/render/SnapshotBmp.h"
#include "media/render/tests/RenderTestKit.h"
#include "media/video/VideoFrameEncoder.h"
#include "media/video/VideoRender.h"

using namespace rendertest;

// Handles count up and are never reused: 11 made and destroyed, the next is 11 further
// on and lands in the same bucket (handle 12, bucket 1, in a fresh process).
TEST(RenderRegistry, HandlesAreNeverReused)
{
    FakeWindow window;
    const HRENDER first = VIDEORenderCreate(&window);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(VIDEORenderDestroy(first), 1);
    for (HRENDER i = 1; i < 11; ++i) {
        const HRENDER h = VIDEORenderCreate(&window);
        EXPECT_EQ(h, first + i);
        EXPECT_EQ(VIDEORenderDestroy(h), 1);
    }
    const HRENDER twelfth = VIDEORenderCreate(&window);
    EXPECT_EQ(twelfth, first + 11);
    EXPECT_EQ(twelfth % 11, first % 11);
    if (first == 1) {
        EXPECT_EQ(twelfth, 12u);
    }
    EXPECT_EQ(VIDEORenderDestroy(twelfth), 1);
}

// Every call on a handle that is not (or no longer) there returns 0 and does nothing;
// destroying one returns 1.
TEST(RenderRegistry, UnknownHandlesDoNothing)
{
    FakeWindow window;
    const HRENDER gone = VIDEORenderCreate(&window);
    ASSERT_NE(gone, 0u);
    EXPECT_EQ(VIDEORenderDestroy(gone), 1);
    EXPECT_EQ(VIDEORenderDestroy(gone), 1);

    PatternEncoder encoder(2, 176, 144);
    const std::vector<BYTE> key = MakeFrame(true, 1, 0, 2, 176, 144, encoder.Encode(1));
    const VIDEO_RECT rect{0, 0, 10, 10};
    BITMAPINFOHEADER format;
    const std::vector<std::pair<const char*, int>> calls = {
        {"Write", VIDEORenderWrite(gone, key.data(), static_cast<int>(key.size()))},
        {"SetPos", VIDEORenderSetPos(gone, &rect)},
        {"Enable", VIDEORenderEnable(gone, FALSE)},
        {"Redraw", VIDEORenderRedraw(gone)},
        {"SetNotify", VIDEORenderSetNotify(gone, &window)},
        {"SetText", VIDEORenderSetText(gone, "x")},
        {"AddLogo", VIDEORenderAddLogo(gone, nullptr, 0, 0)},
        {"SetLogo", VIDEORenderSetLogo(gone, nullptr, 254)},
        {"Snapshot", VIDEORenderSnapshot(gone, "/nonexistent/x.bmp")},
        {"SetFrameSink", VIDEORenderSetFrameSink(gone, nullptr, nullptr)},
        {"GetFrameFormat", VIDEORenderGetFrameFormat(gone, &format)},
        {"SetPostProc", VIDEORenderSetPostProc(gone, TRUE)},
        {"Write to 0", VIDEORenderWrite(0, key.data(), static_cast<int>(key.size()))},
    };
    for (const auto& [name, result] : calls)
        EXPECT_EQ(result, 0) << name;
    EXPECT_TRUE(window.Pictures().empty());
    EXPECT_TRUE(window.Posts().empty());
}

// Not a window: the handle exists, but nothing is drawn or posted.
TEST(RenderRegistry, NoWindowDrawsNothing)
{
    const HRENDER h = VIDEORenderCreate(nullptr);
    ASSERT_NE(h, 0u);
    PatternEncoder encoder(2, 176, 144);
    const std::vector<BYTE> key = MakeFrame(true, 1, 0, 2, 176, 144, encoder.Encode(1));
    EXPECT_EQ(VIDEORenderSetNotify(h, nullptr), 1);
    VIDEORenderWrite(h, key.data(), static_cast<int>(key.size()));
    BITMAPINFOHEADER format;
    EXPECT_EQ(VIDEORenderGetFrameFormat(h, &format), 1);
    EXPECT_EQ(format.biWidth, 0);
    EXPECT_EQ(VIDEORenderDestroy(h), 1);
}

// The receive path end to end, for both codec types: test-pattern frames through the
// encode stage of the capture path (headers included), VIDEORenderWrite, decoding and
// drawing; the frame number reads back from every picture the window was given.
TEST(RenderRegistry, EncodedPatternReachesTheWindow)
{
    struct Case {
        int row;
        int width;
        int height;
    };
    for (const Case c : {Case{0, 352, 288}, Case{2, 176, 144}, Case{2, 200, 120}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " " << c.width << "x" << c.height);
        FakeWindow window;
        const HRENDER h = VIDEORenderCreate(&window);
        ASSERT_NE(h, 0u);
        ASSERT_EQ(VIDEORenderSetNotify(h, &window), 1);
        const VIDEO_RECT rect{4, 6, 180, 150};
        ASSERT_EQ(VIDEORenderSetPos(h, &rect), 1);

        CVideoFrameEncoder encoder;
        VIDEO_ENCODE_PARAM param;
        param.nFrameRate = 15;
        param.nKeyFrameInterval = 30;
        param.nQuantQuality = 80;
        param.nQuality = 80;
        param.nBitRate = 400000;
        ASSERT_TRUE(encoder.Open(MakeFormat(c.width, c.height, kFourCC_I420, 12), c.row, param));
        std::vector<BYTE> picture(TestPattern::FrameBytes(kFourCC_I420, c.width, c.height));
        const std::vector<std::uint32_t> numbers = {100, 101, 102, 103, 104, 105};
        for (size_t i = 0; i < numbers.size(); ++i) {
            TestPattern::Draw(kFourCC_I420, c.width, c.height, TestPatternInfo{numbers[i], "Bob", 0}, picture.data(),
                              picture.size());
            encoder.Encode(picture.data(), static_cast<int>(picture.size()), [&](const BYTE* frame, int length, bool) {
                EXPECT_EQ(VIDEORenderWrite(h, frame, length), 1);
            });
            ASSERT_TRUE(window.WaitPictures(i + 1));
        }
        std::vector<int> expected(numbers.begin(), numbers.end());
        EXPECT_EQ(window.Numbers(), expected);
        const Picture last = window.Pictures().back();
        EXPECT_EQ(last.width, c.width);
        EXPECT_EQ(last.height, c.height);
        EXPECT_EQ(last.dest.left, 4);
        EXPECT_EQ(last.dest.bottom, 150);
        // One first picture told; a slow run may also see a second's rate, which the
        // statistics test checks on its own clock.
        std::vector<Post> firsts;
        for (const Post& post : window.Posts())
            if (post.IsFirstPicture())
                firsts.push_back(post);
        const std::vector<Post> first = {kFirstPicture};
        EXPECT_EQ(firsts, first);
        BITMAPINFOHEADER format;
        ASSERT_EQ(VIDEORenderGetFrameFormat(h, &format), 1);
        EXPECT_EQ(format.biWidth, c.width);
        EXPECT_EQ(format.biHeight, c.height);
        EXPECT_EQ(format.biBitCount, 32);

        // Drawing off: frames are decoded but not drawn.
        EXPECT_EQ(VIDEORenderEnable(h, FALSE), 1);
        EXPECT_EQ(VIDEORenderSetPostProc(h, TRUE), 1);
        EXPECT_EQ(VIDEORenderDestroy(h), 1);
    }
}

// The overlay and snapshot calls: two renderers get the same frames, one with a caption
// and a positioned logo; the logo's pixels show in its pictures, and its snapshot is
// what it drew.
TEST(RenderRegistry, OverlaysAndSnapshotThroughTheCalls)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_render_calls_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<BYTE> green(16 * 16 * 4);
    for (size_t i = 0; i < green.size(); i += 4)
        green[i + 1] = 255;
    const std::string logo = (dir / "green.bmp").string();
    ASSERT_TRUE(
        SnapshotBmp::Write(logo.c_str(), MakeFormat(16, 16, BI_RGB, 32), green.data(), static_cast<int>(green.size())));

    FakeWindow plainWindow;
    FakeWindow stampedWindow;
    const HRENDER plain = VIDEORenderCreate(&plainWindow);
    const HRENDER stamped = VIDEORenderCreate(&stampedWindow);
    const std::string early = (dir / "early.bmp").string();
    EXPECT_EQ(VIDEORenderSnapshot(stamped, early.c_str()), 0);  // no picture yet
    EXPECT_FALSE(std::filesystem::exists(early));
    EXPECT_EQ(VIDEORenderSetText(stamped, "Dave"), 1);
    EXPECT_EQ(VIDEORenderAddLogo(stamped, logo.c_str(), 120, 60), 1);
    EXPECT_EQ(VIDEORenderSetLogo(stamped, logo.c_str(), LOGO_BOTTOM_RIGHT), 1);

    PatternEncoder encoder(2, 176, 144);
    const std::vector<BYTE> key = MakeFrame(true, 1, 0, 2, 176, 144, encoder.Encode(30));
    for (HRENDER h : {plain, stamped})
        ASSERT_EQ(VIDEORenderWrite(h, key.data(), static_cast<int>(key.size())), 1);
    ASSERT_TRUE(plainWindow.WaitPictures(1));
    ASSERT_TRUE(stampedWindow.WaitPictures(1));
    const Picture a = plainWindow.Pictures()[0];
    const Picture b = stampedWindow.Pictures()[0];
    EXPECT_NE(a.rgb32, b.rgb32);
    const BYTE* placed = &b.rgb32[static_cast<size_t>(64) * b.stride + 124 * 4];
    EXPECT_EQ(placed[0], 0);
    EXPECT_EQ(placed[1], 255);
    EXPECT_EQ(placed[2], 0);
    const BYTE* corner = &b.rgb32[static_cast<size_t>(140) * b.stride + 172 * 4];
    EXPECT_EQ(corner[1], 255);
    EXPECT_EQ(a.Number(), 30);  // the stamped one has the logo over the number band

    const std::string shot = (dir / "shot.bmp").string();
    EXPECT_EQ(VIDEORenderSnapshot(stamped, shot.c_str()), 1);
    EXPECT_EQ(std::filesystem::file_size(shot), 76086u);

    for (HRENDER h : {plain, stamped})
        EXPECT_EQ(VIDEORenderDestroy(h), 1);
    std::filesystem::remove_all(dir);
}

// Post-processing, switched on through the export's call, filters MPEG-4 pictures and
// leaves type-1 pictures as decoded.
TEST(RenderRegistry, PostProcessingOnlyForMpeg4)
{
    for (const int codec : {2, 1}) {
        SCOPED_TRACE(codec);
        FakeWindow plainWindow;
        FakeWindow filteredWindow;
        const HRENDER plain = VIDEORenderCreate(&plainWindow);
        const HRENDER filtered = VIDEORenderCreate(&filteredWindow);
        ASSERT_EQ(VIDEORenderSetPostProc(filtered, TRUE), 1);
        PatternEncoder encoder(codec, 352, 288);
        const std::vector<BYTE> key = MakeFrame(true, 1, 0, codec, 352, 288, encoder.Encode(50));
        for (HRENDER h : {plain, filtered})
            ASSERT_EQ(VIDEORenderWrite(h, key.data(), static_cast<int>(key.size())), 1);
        ASSERT_TRUE(plainWindow.WaitPictures(1));
        ASSERT_TRUE(filteredWindow.WaitPictures(1));
        const Picture a = plainWindow.Pictures()[0];
        const Picture b = filteredWindow.Pictures()[0];
        if (codec == 2)
            EXPECT_NE(a.rgb32, b.rgb32);
        else
            EXPECT_EQ(a.rgb32, b.rgb32);
        EXPECT_EQ(b.Number(), 50);
        for (HRENDER h : {plain, filtered})
            EXPECT_EQ(VIDEORenderDestroy(h), 1);
    }
}

// One stream keeps rendering while another thread makes, feeds and destroys renderers
// and a third writes to whichever of those was made last, racing its destruction. Every
// frame of the steady stream is drawn, each short-lived renderer draws its picture, and
// none draws into its window after VIDEORenderDestroy has returned.
TEST(RenderRegistry, RenderingGoesOnWhileRenderersComeAndGo)
{
    constexpr int kSteadyFrames = 40;
    constexpr int kChurn = 20;
    PatternEncoder churnEncoder(2, 176, 144);
    const std::vector<BYTE> churnKey = MakeFrame(true, 1, 0, 2, 176, 144, churnEncoder.Encode(7));

    FakeWindow steadyWindow;
    const HRENDER steady = VIDEORenderCreate(&steadyWindow);
    ASSERT_NE(steady, 0u);
    std::thread steadyWriter([&] {
        PatternEncoder encoder(2, 176, 144);
        for (int i = 0; i < kSteadyFrames; ++i) {
            const std::vector<BYTE> frame =
                MakeFrame(i == 0, 1, static_cast<BYTE>(i), 2, 176, 144, encoder.Encode(static_cast<std::uint32_t>(i)));
            if (VIDEORenderWrite(steady, frame.data(), static_cast<int>(frame.size())) != 1)
                return;
            // The next frame once this one is drawn, so none is dropped for a full queue.
            if (!steadyWindow.WaitPictures(static_cast<size_t>(i) + 1))
                return;
        }
    });

    std::atomic<HRENDER> latest{0};
    std::atomic<bool> churning{true};
    std::thread lateWriter([&] {
        while (churning) {
            if (const HRENDER h = latest.load())
                VIDEORenderWrite(h, churnKey.data(), static_cast<int>(churnKey.size()));
            std::this_thread::yield();
        }
    });

    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::vector<size_t> drawnAtDestroy;
    for (int i = 0; i < kChurn; ++i) {
        windows.push_back(std::make_unique<FakeWindow>());
        FakeWindow& window = *windows.back();
        const HRENDER h = VIDEORenderCreate(&window);
        ASSERT_NE(h, 0u);
        ASSERT_EQ(VIDEORenderSetNotify(h, &window), 1);
        const VIDEO_RECT rect{0, 0, 176, 144};
        ASSERT_EQ(VIDEORenderSetPos(h, &rect), 1);
        // The late writer takes the renderer only after its own first picture went in: two
        // writes into one renderer at once may refuse one of them.
        ASSERT_EQ(VIDEORenderWrite(h, churnKey.data(), static_cast<int>(churnKey.size())), 1);
        latest = h;
        ASSERT_TRUE(window.WaitPictures(1)) << "renderer " << i;
        EXPECT_EQ(VIDEORenderDestroy(h), 1);
        drawnAtDestroy.push_back(window.Pictures().size() + window.Posts().size());
    }
    churning = false;
    lateWriter.join();
    steadyWriter.join();

    EXPECT_EQ(steadyWindow.Pictures().size(), static_cast<size_t>(kSteadyFrames));
    std::vector<int> expected(kSteadyFrames);
    for (int i = 0; i < kSteadyFrames; ++i)
        expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(steadyWindow.Numbers(), expected);
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i]->Pictures().size() + windows[i]->Posts().size(), drawnAtDestroy[i]) << "renderer " << i;
    EXPECT_EQ(VIDEORenderDestroy(steady), 1);
}

// A window that keeps the renderer's set-up waiting: GetClientRect returns only once the
// test lets it.
class SlowWindow : public FakeWindow {
public:
    void GetClientRect(LONG* width, LONG* height) override
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_released; });
        FakeWindow::GetClientRect(width, height);
    }
    bool WaitEntered()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_entered; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_entered = false;
    bool m_released = false;
};

// A renderer stuck in a call of its own (its window keeps the set-up waiting) does not
// stop the registry: another renderer is made, draws and goes meanwhile.
TEST(RenderRegistry, AStuckRendererDoesNotStopTheOthers)
{
    PatternEncoder encoder(2, 176, 144);
    const std::vector<BYTE> key = MakeFrame(true, 1, 0, 2, 176, 144, encoder.Encode(3));

    SlowWindow slowWindow;
    auto slow = std::async(std::launch::async, [&] { return VIDEORenderCreate(&slowWindow); });
    ASSERT_TRUE(slowWindow.WaitEntered());

    auto other = std::async(std::launch::async, [&] {
        FakeWindow window;
        const HRENDER h = VIDEORenderCreate(&window);
        const bool drawn =
            h != 0 && VIDEORenderWrite(h, key.data(), static_cast<int>(key.size())) == 1 && window.WaitPictures(1);
        VIDEORenderDestroy(h);
        return drawn;
    });
    const bool finished = other.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
    slowWindow.Release();
    const HRENDER h = slow.get();
    ASSERT_TRUE(finished) << "the registry waited for the stuck renderer";
    EXPECT_TRUE(other.get());
    ASSERT_NE(h, 0u);
    ASSERT_EQ(VIDEORenderWrite(h, key.data(), static_cast<int>(key.size())), 1);
    ASSERT_TRUE(slowWindow.WaitPictures(1));
    EXPECT_EQ(slowWindow.Pictures()[0].Number(), 3);
    EXPECT_EQ(VIDEORenderDestroy(h), 1);
}
