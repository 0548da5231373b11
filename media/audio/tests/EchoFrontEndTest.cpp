#include "media/audio/EchoFrontEnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/testing/WaitUntil.h"
#include "media/audio/tests/Signals.h"

using namespace audiotest;

namespace {

struct Sink {
    std::vector<std::vector<short>> frames;
    static void Fn(void* ctx, short* pcm, int bytes)
    {
        static_cast<Sink*>(ctx)->frames.emplace_back(pcm, pcm + bytes / 2);
    }
};

// Feeds one 640-byte frame through an entry the way a device does: its own buffer goes
// in, a free one comes back and is kept for the next frame.
class Device {
public:
    Device() : m_buffer(new CAudioBuffer(640)) {}
    ~Device() { delete m_buffer; }
    bool Feed(CEchoFrontEnd& fe, const short* pcm, bool capture, std::uint32_t bytes = 640)
    {
        std::memcpy(m_buffer->data, pcm, std::min<std::uint32_t>(bytes, m_buffer->Capacity()));
        m_buffer->size = bytes;
        return capture ? fe.CaptureEntry(&m_buffer) : fe.FarEntry(&m_buffer);
    }

private:
    CAudioBuffer* m_buffer;
};

class Line : public IMixerLine {
public:
    int GetVolume() override { return volume; }
    int GetMinVolume() override { return 0; }
    int GetMaxVolume() override { return 65535; }
    bool SetVolume(int v) override
    {
        volume = v;
        return true;
    }
    int volume = 30000;
};

}  // namespace

TEST(EchoFrontEnd, OnlyTheEngineFormatIsAccepted)
{
    CEchoFrontEnd fe;
    EXPECT_TRUE(fe.Ready());
    EXPECT_FALSE(fe.init(8000, 20));
    EXPECT_FALSE(fe.init(16000, 10));
    EXPECT_TRUE(fe.init(16000, 20));
}

TEST(EchoFrontEnd, CaptureWithoutPlaybackComesOutFilteredOnePairingLate)
{
    for (bool echo : {false, true}) {
        CEchoFrontEnd fe;
        fe.SetMicLevelControl(false);
        fe.SetEchoCancellation(echo);
        Sink sink;
        fe.SetCallback(&sink, &Sink::Fn);
        Device mic;
        auto x = Voiced(320 * 8, FromDbfs(-20.0));
        std::vector<short> filtered = x;
        CHighPassFilter hp;
        hp.Process(filtered.data(), static_cast<int>(filtered.size()));
        for (int f = 0; f < 8; ++f)
            ASSERT_TRUE(mic.Feed(fe, &x[320 * f], true));
        // Pairings start with the third frame; the first hands out the initial silence.
        ASSERT_EQ(sink.frames.size(), 6u) << echo;
        EXPECT_EQ(sink.frames[0], std::vector<short>(320, 0));
        if (!echo) {
            for (int k = 1; k < 6; ++k)
                EXPECT_EQ(sink.frames[k], std::vector<short>(&filtered[320 * (k - 1)], &filtered[320 * k]));
        }
    }
}

TEST(EchoFrontEnd, PairingTableByKinds)
{
    // kinds oldest first (1 = near); callbacks and blocks left queued afterwards.
    struct Case {
        int a, b, c;
        std::size_t callbacks;
        std::size_t left;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 2}, {0, 0, 1, 0, 2}, {0, 1, 0, 1, 1}, {0, 1, 1, 1, 1},
        {1, 0, 0, 1, 1}, {1, 0, 1, 1, 1}, {1, 1, 0, 1, 1}, {1, 1, 1, 1, 2},
    };
    std::vector<short> frame(320, 100);
    for (const auto& c : cases) {
        CEchoFrontEnd fe;
        fe.SetMicLevelControl(false);
        Sink sink;
        fe.SetCallback(&sink, &Sink::Fn);
        Device dev;
        for (int kind : {c.a, c.b, c.c})
            dev.Feed(fe, frame.data(), kind == 1);
        EXPECT_EQ(sink.frames.size(), c.callbacks) << c.a << c.b << c.c;
        EXPECT_EQ(fe.Queued(), c.left) << c.a << c.b << c.c;
    }
}

TEST(EchoFrontEnd, DropRequestsSkipTheNextFrameOfThatSide)
{
    CEchoFrontEnd fe;
    fe.SetMicLevelControl(false);
    Sink sink;
    fe.SetCallback(&sink, &Sink::Fn);
    Device dev;
    std::vector<short> frame(320, 1000);
    dev.Feed(fe, frame.data(), false);
    fe.RequestDrop(-1);
    dev.Feed(fe, frame.data(), false);  // leaves unpaired
    EXPECT_EQ(fe.Queued(), 1u);
    fe.RequestDrop(+1);
    dev.Feed(fe, frame.data(), true);  // goes out at once, untouched
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], frame);
    EXPECT_EQ(fe.Queued(), 1u);
}

TEST(EchoFrontEnd, CaptureBypassLeavesTheDeviceItsBuffer)
{
    CEchoFrontEnd fe;
    Sink sink;
    fe.SetCallback(&sink, &Sink::Fn);
    fe.SetCaptureBypass(true);
    CAudioBuffer buffer(640);
    CAudioBuffer* slot = &buffer;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(fe.CaptureEntry(&slot));
    EXPECT_EQ(slot, &buffer);
    EXPECT_EQ(fe.Queued(), 0u);
    EXPECT_TRUE(sink.frames.empty());
}

TEST(EchoFrontEnd, WrongSizeBlocksAreNotProcessed)
{
    CEchoFrontEnd fe;
    Sink sink;
    fe.SetCallback(&sink, &Sink::Fn);
    Device dev;
    std::vector<short> frame(320, 5);
    EXPECT_FALSE(dev.Feed(fe, frame.data(), true, 638));
    EXPECT_EQ(fe.Queued(), 1u);
    // A block of another size is taken in; the device gets a full-size one back, and
    // the odd one never reaches the other device.
    for (int i = 0; i < 6; ++i) {
        CAudioBuffer* odd = new CAudioBuffer(100);
        odd->size = 100;
        fe.FarEntry(&odd);
        ASSERT_NE(odd, nullptr);
        EXPECT_EQ(odd->Capacity(), 640u);
        delete odd;
    }
    CAudioBuffer* none = nullptr;
    EXPECT_FALSE(fe.CaptureEntry(&none));
    EXPECT_FALSE(fe.CaptureEntry(nullptr));
}

TEST(EchoFrontEnd, SilentPlayedFrameIsDitheredThenFiltered)
{
    CEchoFrontEnd fe;
    std::vector<short> silent(320, 0);
    fe.FarPostProcess(silent.data(), 640);
    int nonzero = 0;
    for (short s : silent) {
        EXPECT_LE(std::abs(s), 16);
        nonzero += s != 0;
    }
    EXPECT_GT(nonzero, 200);
    std::vector<short> tone = Voiced(320, 3000.0), expected = tone;
    CHighPassFilter hp;
    hp.Process(expected.data(), 320);
    CEchoFrontEnd fe2;
    fe2.FarPostProcess(tone.data(), 640);
    EXPECT_EQ(tone, expected);
}

TEST(EchoFrontEnd, MicrophoneLevelControlRunsOnEachPair)
{
    CEchoFrontEnd fe;
    CMicLevelControl::ResetCallCounter();
    Line line;
    fe.SetInputLine(&line);
    Device dev;
    std::vector<short> loud(320, 0);
    loud[10] = 32000;  // -0.2 dB
    for (int i = 0; i < 3; ++i)
        dev.Feed(fe, loud.data(), true);
    EXPECT_EQ(line.volume, 30000 - 576);
    fe.SetMicLevelControl(false);
    for (int i = 0; i < 3; ++i)
        dev.Feed(fe, loud.data(), true);
    EXPECT_EQ(line.volume, 30000 - 576);
}

TEST(EchoFrontEnd, CancelsEchoOfPlayedFramesAsTheDevicesDeliverThem)
{
    CEchoFrontEnd fe;
    fe.SetMicLevelControl(false);
    fe.SetEchoCancellation(true);
    Sink sink;
    fe.SetCallback(&sink, &Sink::Fn);
    Device speaker, mic;
    const int frames = 50 * 11;
    auto noise = WhiteNoise(320 * frames, FromDbfs(-20.0), 77);
    std::vector<short> played(noise.size());
    // Played frames get the post-processing, then reach the room: 10 ms of delay and a
    // short reverberant tail.
    std::vector<short> nearAll(noise.size(), 0);
    for (int f = 0; f < frames; ++f) {
        std::memcpy(&played[320 * f], &noise[320 * f], 640);
        fe.FarPostProcess(&played[320 * f], 640);
    }
    for (std::size_t n = 0; n < played.size(); ++n) {
        double s = 0.0;
        for (int k = 0; k < 400 && k + 160 <= static_cast<int>(n); ++k)
            s += played[n - 160 - k] * 0.5 * std::exp(-k / 60.0) * (k % 3 == 0 ? 1.0 : -0.4);
        nearAll[n] = static_cast<short>(std::clamp(std::lrint(s), -32768L, 32767L));
    }
    for (int f = 0; f < frames; ++f) {
        speaker.Feed(fe, &played[320 * f], false);
        mic.Feed(fe, &nearAll[320 * f], true);
    }
    ASSERT_GT(sink.frames.size(), static_cast<std::size_t>(frames - 5));
    double pin = 0, pout = 0;
    for (int f = frames - 100; f < frames - 5; ++f) {
        pin += Power(&nearAll[320 * f], 320);
        pout += Power(sink.frames[f].data(), 320);
    }
    EXPECT_GE(Db(pin) - Db(pout), 20.0);
}

// The callback runs with no lock of the front end held: another thread can take the
// front end's lock from inside it, and the callback can call back in on its own thread.
TEST(EchoFrontEnd, CallbackRunsWithNoLockHeld)
{
    struct ProbingSink {
        CEchoFrontEnd* fe = nullptr;
        int frames = 0;
        int blocked = 0;
        static void Fn(void* ctx, short*, int)
        {
            auto* self = static_cast<ProbingSink*>(ctx);
            ++self->frames;
            // Detached, so that a lock held here fails the test instead of hanging it.
            auto done = std::make_shared<std::promise<void>>();
            auto other = done->get_future();
            std::thread([fe = self->fe, done] {
                fe->Queued();
                done->set_value();
            }).detach();
            if (other.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
                ++self->blocked;
            self->fe->SetCallback(self, &ProbingSink::Fn);
            self->fe->RequestDrop(0);
        }
    } sink;
    CEchoFrontEnd fe;
    sink.fe = &fe;
    fe.SetCallback(&sink, &ProbingSink::Fn);
    Device mic;
    std::vector<short> frame(320, 300);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(mic.Feed(fe, frame.data(), true));
    fe.RequestDrop(+1);
    ASSERT_TRUE(mic.Feed(fe, frame.data(), true));  // the unprocessed path
    EXPECT_EQ(sink.frames, 3);
    EXPECT_EQ(sink.blocked, 0);
}

// Capture and playback threads feed at once while the callback is slow: every captured
// frame still comes out once, in capture order (the stream of one device, filtered,
// one pairing late).
TEST(EchoFrontEnd, FramesOfBothDeviceThreadsComeOutInCaptureOrder)
{
    struct SlowSink {
        std::mutex lock;
        std::vector<std::vector<short>> frames;
        static void Fn(void* ctx, short* pcm, int bytes)
        {
            auto* self = static_cast<SlowSink*>(ctx);
            std::this_thread::yield();
            std::lock_guard<std::mutex> guard(self->lock);
            self->frames.emplace_back(pcm, pcm + bytes / 2);
        }
    } sink;
    CEchoFrontEnd fe;
    fe.SetMicLevelControl(false);
    fe.SetCallback(&sink, &SlowSink::Fn);
    const int frames = 400;
    auto x = Voiced(320 * frames, FromDbfs(-20.0));
    std::vector<short> filtered = x;
    CHighPassFilter hp;
    hp.Process(filtered.data(), static_cast<int>(filtered.size()));
    std::thread speaker([&] {
        Device dev;
        std::vector<short> played(320, 0);
        for (int f = 0; f < frames; ++f)
            dev.Feed(fe, played.data(), false);
    });
    Device mic;
    for (int f = 0; f < frames; ++f)
        ASSERT_TRUE(mic.Feed(fe, &x[320 * f], true));
    speaker.join();
    std::lock_guard<std::mutex> guard(sink.lock);
    ASSERT_GE(sink.frames.size(), static_cast<std::size_t>(frames - 3));
    EXPECT_EQ(sink.frames[0], std::vector<short>(320, 0));
    for (std::size_t k = 1; k < sink.frames.size(); ++k)
        ASSERT_EQ(sink.frames[k], std::vector<short>(&filtered[320 * (k - 1)], &filtered[320 * k])) << k;
}

// A block of another size that the pairing later takes is not read: a small captured
// block with cancellation on neither comes out nor is read past its end.
TEST(EchoFrontEnd, SmallBlockInAPairIsDroppedUnread)
{
    CEchoFrontEnd fe;
    fe.SetEchoCancellation(true);
    Sink sink;
    fe.SetCallback(&sink, &Sink::Fn);
    CAudioBuffer* small = new CAudioBuffer(100);
    EXPECT_FALSE(fe.CaptureEntry(&small));
    delete small;
    Device mic, speaker;
    std::vector<short> frame(320, 400);
    speaker.Feed(fe, frame.data(), false);
    mic.Feed(fe, frame.data(), true);  // near far near: the small block pairs with the far one
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(fe.Queued(), 1u);
    CAudioBuffer* smallFar = new CAudioBuffer(100);
    EXPECT_FALSE(fe.FarEntry(&smallFar));
    delete smallFar;
    mic.Feed(fe, frame.data(), true);  // near far near: processed against dither
    EXPECT_EQ(sink.frames.size(), 1u);
}

// Replacing the callback waits for a frame that another thread is handing to the old one,
// so the old callback's owner can go away once SetCallback returns.
TEST(EchoFrontEnd, SetCallbackWaitsForTheFrameBeingHandedOut)
{
    struct BlockingSink {
        std::atomic<bool> inside{false};
        std::atomic<bool> release{false};
        static void Fn(void* ctx, short*, int)
        {
            auto* self = static_cast<BlockingSink*>(ctx);
            self->inside = true;
            while (!self->release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } sink;
    CEchoFrontEnd fe;
    fe.SetCallback(&sink, &BlockingSink::Fn);
    std::thread capture([&] {
        Device mic;
        std::vector<short> frame(320, 200);
        for (int i = 0; i < 3; ++i)
            mic.Feed(fe, frame.data(), true);
    });
    if (!qv::test::WaitUntil([&] { return sink.inside.load(); })) {
        sink.release = true;
        capture.join();
        FAIL() << "no frame reached the callback";
    }
    std::atomic<bool> replaced{false};
    std::thread settings([&] {
        fe.SetCallback(nullptr, nullptr);
        replaced = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(replaced);
    sink.release = true;
    settings.join();
    capture.join();
    EXPECT_TRUE(replaced);
}
