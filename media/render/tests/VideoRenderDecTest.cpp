// The render-decode thread as a receiver drives it: frames with their headers in, pictures
// drawn into a window, messages posted to it, snapshots written.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/packets/ByteOrder.h"
#include "media/render/VideoRenderDec.h"
#include "media/render/tests/RenderTestKit.h"
#include "media/video/IVideoFrameSink.h"
#include "platform/Clock.h"

using namespace rendertest;

namespace {

struct Step {
    bool key;
    BYTE keySequence;
    BYTE index;
    std::uint32_t number;  // the test pattern's number in the frame
};

class RenderDecTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        render.SetNotify(&window);
        ASSERT_TRUE(render.StartRender(&window));
    }
    void TearDown() override
    {
        window.Release();
        render.StopRender();
    }

    int Codec() const { return GetParam(); }

    // Writes the steps one at a time, each finished before the next, as a steady receiver
    // would; a key step starts a fresh encoder so that its frame is a key frame.
    void Play(CVideoRenderDec& target, const std::vector<Step>& steps)
    {
        std::unique_ptr<PatternEncoder> encoder;
        std::uint64_t done = target.FramesDone();
        for (const Step& s : steps) {
            if (s.key || !encoder)
                encoder = std::make_unique<PatternEncoder>(Codec(), 176, 144);
            ASSERT_TRUE(encoder->Ok());
            const std::vector<BYTE> frame =
                MakeFrame(s.key, s.keySequence, s.index, Codec(), 176, 144, encoder->Encode(s.number));
            ASSERT_TRUE(target.Write(frame.data(), static_cast<int>(frame.size())));
            ASSERT_TRUE(target.WaitFramesDone(++done, kWaitMs));
        }
    }

    void WriteAndWait(const std::vector<BYTE>& frame)
    {
        ASSERT_TRUE(render.Write(frame.data(), static_cast<int>(frame.size())));
        ASSERT_TRUE(render.WaitFramesDone(++written, kWaitMs));
    }

    std::vector<Post> FirstPictures()
    {
        std::vector<Post> out;
        for (const Post& p : window.Posts())
            if (p.IsFirstPicture())
                out.push_back(p);
        return out;
    }

    qv::ManualClock clock;
    FakeWindow window;
    CVideoRenderDec render{&clock};
    std::uint64_t written = 0;
};

std::string CodecName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == 1 ? "H264" : "Mpeg4";
}

}  // namespace

// The key-frame chain: after a gap nothing is drawn until the next key frame.
TEST_P(RenderDecTest, KeyFrameChainDecidesWhatIsDrawn)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> drawn;  // pattern numbers of the pictures drawn, in order
    };
    const std::vector<Case> cases = {
        {"gap after two frames",
         {{true, 5, 0, 1}, {false, 5, 1, 2}, {false, 5, 2, 3}, {false, 5, 4, 4}, {false, 5, 5, 5}, {true, 6, 0, 6}},
         {1, 2, 3, 6}},
        {"P-frame before any key frame",
         {{false, 3, 1, 1}, {false, 0, 1, 2}, {true, 3, 0, 3}, {false, 3, 1, 4}},
         {3, 4}},
        {"frame of an older key sequence", {{true, 9, 0, 1}, {false, 8, 1, 2}, {false, 9, 2, 3}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow fresh;
        CVideoRenderDec stream(&clock);
        ASSERT_TRUE(stream.StartRender(&fresh));
        Play(stream, c.steps);
        EXPECT_EQ(fresh.Numbers(), c.drawn);
        stream.StopRender();
    }
}

TEST_P(RenderDecTest, FrameWithoutMarkerBitIsRefused)
{
    PatternEncoder encoder(Codec(), 176, 144);
    std::vector<BYTE> frame = MakeFrame(true, 1, 0, Codec(), 176, 144, encoder.Encode(1));
    frame[2] &= 0x7F;
    WriteAndWait(frame);
    EXPECT_TRUE(window.Pictures().empty());
    EXPECT_TRUE(window.Posts().empty());
}

// A key frame in a new size sets up the renderer and the decoder again and tells the
// window; a P-frame in a new size is refused.
TEST_P(RenderDecTest, NewSizeNeedsKeyFrame)
{
    PatternEncoder small(Codec(), 176, 144);
    PatternEncoder large(Codec(), 352, 288);
    WriteAndWait(MakeFrame(true, 1, 0, Codec(), 176, 144, small.Encode(10)));
    ASSERT_EQ(FirstPictures().size(), 1u);
    WriteAndWait(MakeFrame(true, 2, 0, Codec(), 352, 288, large.Encode(11)));
    WriteAndWait(MakeFrame(false, 2, 1, Codec(), 352, 288, large.Encode(12)));
    // Chain continues (2, 2) but the size changes on a P-frame.
    WriteAndWait(MakeFrame(false, 2, 2, Codec(), 176, 144, small.Encode(13)));

    const std::vector<Picture> pictures = window.Pictures();
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0].width, 176);
    EXPECT_EQ(pictures[0].Number(), 10);
    EXPECT_EQ(pictures[1].width, 352);
    EXPECT_EQ(pictures[1].height, 288);
    EXPECT_EQ(pictures[1].Number(), 11);
    EXPECT_EQ(pictures[2].Number(), 12);
    const std::vector<Post> expected = {kFirstPicture, kFirstPicture};
    EXPECT_EQ(FirstPictures(), expected);
    BITMAPINFOHEADER format;
    render.GetFrameFormat(&format);
    EXPECT_EQ(format.biWidth, 352);
    EXPECT_EQ(format.biHeight, 288);
    EXPECT_EQ(format.biBitCount, 32);
}

// Custom sizes outside 16..2048 and frames with nothing after their header never reach a
// decoder; a sane custom size is drawn.
TEST_P(RenderDecTest, CustomSizesAreBounded)
{
    struct Case {
        int width;
        int height;
        bool drawn;
    };
    const Case cases[] = {{8, 144, false},    {176, 15, false}, {2049, 144, false},
                          {4000, 500, false}, {0, 0, false},    {96, 80, true}};
    BYTE keySequence = 1;
    size_t drawn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::vector<BYTE> payload(64, 0x11);
        if (c.drawn) {
            PatternEncoder e(Codec(), c.width, c.height);
            payload = e.Encode(3);
        }
        std::vector<BYTE> frame = MakeFrame(true, keySequence++, 0, Codec(), c.width, c.height, payload);
        ASSERT_EQ(frame[2] & 7, 7);
        WriteAndWait(frame);
        if (c.drawn)
            ++drawn;
        ASSERT_EQ(window.Pictures().size(), drawn);
        EXPECT_EQ(FirstPictures().size(), drawn);
    }
    EXPECT_EQ(window.Pictures().back().width, 96);
    EXPECT_EQ(window.Pictures().back().height, 80);

    // A header with no data after it.
    const std::vector<BYTE> bare = MakeFrame(true, keySequence++, 0, Codec(), 96, 80, {});
    ASSERT_EQ(bare.size(), 7u);
    WriteAndWait(bare);
    EXPECT_EQ(window.Pictures().size(), drawn);
}

// The fifth frame while the thread is busy with the first and three wait is dropped; the
// next frame then breaks the chain.
TEST_P(RenderDecTest, FullQueueDropsFrames)
{
    PatternEncoder encoder(Codec(), 176, 144);
    std::vector<std::vector<BYTE>> frames;
    frames.push_back(MakeFrame(true, 1, 0, Codec(), 176, 144, encoder.Encode(1)));
    for (BYTE i = 1; i <= 5; ++i)
        frames.push_back(MakeFrame(false, 1, i, Codec(), 176, 144, encoder.Encode(1 + i)));

    window.Hold();
    ASSERT_TRUE(render.Write(frames[0].data(), static_cast<int>(frames[0].size())));
    ASSERT_TRUE(window.WaitEntered(1));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(render.Write(frames[i].data(), static_cast<int>(frames[i].size())));
    EXPECT_FALSE(render.Write(frames[4].data(), static_cast<int>(frames[4].size())));
    window.Release();
    ASSERT_TRUE(render.WaitFramesDone(4, kWaitMs));
    written = 4;
    WriteAndWait(frames[5]);
    EXPECT_EQ(window.Numbers(), (std::vector<int>{1, 2, 3, 4}));
}

INSTANTIATE_TEST_SUITE_P(Codecs, RenderDecTest, ::testing::Values(1, 2), CodecName);

namespace {

class RenderDecFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        render.SetNotify(&window);
        ASSERT_TRUE(render.StartRender(&window));
        dir =
            std::filesystem::temp_directory_path() / ("qv_render_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        window.Release();
        render.StopRender();
        std::filesystem::remove_all(dir);
    }
    void WriteAndWait(const std::vector<BYTE>& frame)
    {
        ASSERT_TRUE(render.Write(frame.data(), static_cast<int>(frame.size())));
        ASSERT_TRUE(render.WaitFramesDone(++written, kWaitMs));
    }

    qv::ManualClock clock{1000};
    FakeWindow window;
    CVideoRenderDec render{&clock};
    std::uint64_t written = 0;
    std::filesystem::path dir;
};

std::vector<BYTE> ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

struct Pixel {
    BYTE b, g, r;
};

// Pixel (x, y) from the top of a 24-bit BMP.
Pixel BmpPixel(const std::vector<BYTE>& bmp, int x, int y)
{
    const int width = static_cast<int>(GetLe32(&bmp[18]));
    const int height = static_cast<int>(GetLe32(&bmp[22]));
    const int stride = (width * 3 + 3) / 4 * 4;
    const BYTE* p = &bmp[54 + static_cast<size_t>(height - 1 - y) * stride + x * 3];
    return {p[0], p[1], p[2]};
}

}  // namespace

TEST_F(RenderDecFixture, SnapshotWritesTheLastPictureAsBmp)
{
    const std::filesystem::path before = dir / "before.bmp";
    EXPECT_EQ(render.Snapshot(before.c_str()), FALSE);
    EXPECT_FALSE(std::filesystem::exists(before));

    struct Case {
        int width;
        int height;
        size_t bytes;
    };
    // 90 pixels of 3 bytes make 270: rows are padded to 272.
    const Case cases[] = {{176, 144, 76086}, {90, 64, 54 + 272 * 64}};
    BYTE keySequence = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PatternEncoder encoder(2, c.width, c.height);
        WriteAndWait(MakeFrame(true, keySequence++, 0, 2, c.width, c.height, encoder.Encode(7)));
        ASSERT_TRUE(window.WaitPictures(keySequence - 1));
        const Picture shown = window.Pictures().back();
        const std::filesystem::path file = dir / ("shot" + std::to_string(c.width) + ".bmp");
        EXPECT_EQ(render.Snapshot(file.c_str()), TRUE);
        const std::vector<BYTE> bmp = ReadFile(file);
        ASSERT_EQ(bmp.size(), c.bytes);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(GetLe32(&bmp[2]), c.bytes);
        EXPECT_EQ(GetLe32(&bmp[10]), 54u);
        EXPECT_EQ(GetLe32(&bmp[14]), 40u);
        EXPECT_EQ(static_cast<int>(GetLe32(&bmp[18])), c.width);
        EXPECT_EQ(static_cast<int>(GetLe32(&bmp[22])), c.height);
        EXPECT_EQ(GetLe16(&bmp[26]), 1);
        EXPECT_EQ(GetLe16(&bmp[28]), 24);
        EXPECT_EQ(GetLe32(&bmp[30]), 0u);
        EXPECT_EQ(GetLe32(&bmp[34]), c.bytes - 54);
        // Pixels as drawn: top-left, bottom-right and one in the middle.
        for (auto [x, y] :
             {std::pair{0, 0}, std::pair{c.width - 1, c.height - 1}, std::pair{c.width / 2, c.height / 3}}) {
            const BYTE* s = &shown.rgb32[static_cast<size_t>(y) * shown.stride + x * 4];
            const Pixel p = BmpPixel(bmp, x, y);
            EXPECT_EQ(p.b, s[0]);
            EXPECT_EQ(p.g, s[1]);
            EXPECT_EQ(p.r, s[2]);
        }
    }
    // Drawing off: nothing written.
    render.EnableDraw(FALSE);
    const std::filesystem::path off = dir / "off.bmp";
    EXPECT_EQ(render.Snapshot(off.c_str()), FALSE);
    EXPECT_FALSE(std::filesystem::exists(off));
}

// Once a second the window gets the frames and kilobits per second of the period.
TEST_F(RenderDecFixture, StatisticsArePostedEverySecond)
{
    const std::vector<BYTE> frame(500, 0x80);  // refused by the thread, counted by Write
    for (int i = 0; i < 3; ++i) {
        WriteAndWait(frame);
        clock.Advance(300);
    }
    EXPECT_TRUE(window.Posts().empty());
    clock.Advance(100);
    WriteAndWait(frame);  // 4 frames, 2000 bytes in 1000 ms: 16 kbit/s
    const std::vector<Post> expected = {{4, 16}};
    EXPECT_EQ(window.Posts(), expected);
    clock.Advance(999);
    WriteAndWait(frame);
    EXPECT_EQ(window.Posts().size(), 1u);
}

// A frame that cannot be copied (larger than a queue buffer) leaves its buffer free.
TEST_F(RenderDecFixture, FailedCopyKeepsTheBufferFree)
{
    PatternEncoder encoder(2, 176, 144);
    const std::vector<BYTE> key = MakeFrame(true, 1, 0, 2, 176, 144, encoder.Encode(1));
    window.Hold();
    ASSERT_TRUE(render.Write(key.data(), static_cast<int>(key.size())));
    ASSERT_TRUE(window.WaitEntered(1));
    const std::vector<BYTE> huge(CVideoRenderDec::kQueueBufferBytes + 1, 0x80);
    EXPECT_FALSE(render.Write(huge.data(), static_cast<int>(huge.size())));
    for (BYTE i = 1; i <= 3; ++i) {
        const std::vector<BYTE> p = MakeFrame(false, 1, i, 2, 176, 144, encoder.Encode(1 + i));
        EXPECT_TRUE(render.Write(p.data(), static_cast<int>(p.size())));
    }
    window.Release();
    ASSERT_TRUE(render.WaitFramesDone(4, kWaitMs));
    EXPECT_EQ(window.Numbers(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RenderDecFixture, ShortOrMissingFramesAreRefusedAtWrite)
{
    const BYTE three[3] = {1, 0, 0xD1};
    EXPECT_FALSE(render.Write(three, 3));
    EXPECT_FALSE(render.Write(nullptr, 100));
    EXPECT_EQ(render.FramesDone(), 0u);
}

// Pictures go to the frame sink whether drawing is on or off; overlays are stamped only
// into drawn pictures.
TEST_F(RenderDecFixture, FrameSinkGetsEveryDecodedPicture)
{
    struct Sink : IVideoFrameSink {
        std::vector<std::tuple<void*, int, int, int>> calls;
        void OnVideoFrame(void* user, int width, int height, const BYTE*, int size) override
        {
            calls.emplace_back(user, width, height, size);
        }
    } sink;
    int user = 0;
    render.SetFrameSink(&user, &sink);
    PatternEncoder encoder(1, 176, 144);
    WriteAndWait(MakeFrame(true, 1, 0, 1, 176, 144, encoder.Encode(1)));
    render.EnableDraw(FALSE);
    WriteAndWait(MakeFrame(false, 1, 1, 1, 176, 144, encoder.Encode(2)));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[1], std::make_tuple(static_cast<void*>(&user), 176, 144, 176 * 144 * 4));
    EXPECT_EQ(window.Pictures().size(), 1u);
}

// Redraw shows the last picture again, from the render thread, with the rectangle set.
TEST_F(RenderDecFixture, RedrawAndDestinationRectangle)
{
    PatternEncoder encoder(2, 176, 144);
    WriteAndWait(MakeFrame(true, 1, 0, 2, 176, 144, encoder.Encode(9)));
    ASSERT_TRUE(window.WaitPictures(1));
    EXPECT_EQ(window.Pictures()[0].dest.right, 352);  // the window's client area at start
    render.SetDestRect(VIDEO_RECT{10, 20, 10, 20});
    render.Redraw();
    ASSERT_TRUE(window.WaitPictures(2));
    const Picture again = window.Pictures()[1];
    EXPECT_EQ(again.Number(), 9);
    EXPECT_EQ(again.dest.left, 10);
    EXPECT_EQ(again.dest.top, 20);
    EXPECT_EQ(again.dest.right, 11);
    EXPECT_EQ(again.dest.bottom, 21);
}
