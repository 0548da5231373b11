/*
 * Drives CVideoCache, a playout queue that holds frames until their time and hands them to a
 * callback, using a manual clock so each Tick runs at a chosen millisecond. A frame's playout time
 * is its sender timestamp plus a base delay plus an average of sender-to-receiver delays. Tick
 * plays what is due and returns how long to wait. The tests pin how the base delay grows on dry
 * ticks, shrinks under a lasting backlog and is capped by MaxVideoCache from an ini file; how
 * large the queue may grow; and that sender timestamps far off from the rest do not hold up play.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "media/fec/VideoCache.h"
#include "platform/Clock.h"
#include "platform/Sync.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Played {
    static void Callback(void* context, const BYTE* frame, int length)
    {
        // Records a copy of the frame and sets event, so a test on another thread can wait for it.
        auto* self = static_cast<Played*>(context);
        self->frames.emplace_back(frame, frame + length);
        self->event.Set();
    }
    std::vector<Bytes> frames;
    qv::CEvent event{false, false};
};

class VideoCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The path includes the process ID and test name so parallel runs do not share a file.
        // SetUp removes any leftover file so the defaults apply unless WriteIni writes one.
        ini = testing::TempDir() + "tkmeeting_" + std::to_string(::getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
        std::remove(ini.c_str());
    }
    void TearDown() override { std::remove(ini.c_str()); }
    // Starts the cache with one frame that is played at once.
    void PlayOneFrame(CVideoCache& cache)
    {
        const BYTE b = 1;
        // Leaves the cache started with an empty queue. Dry ticks raise the base delay only after
        // a first frame has played, as the second test shows.
        cache.Put(clock.TickMs(), &b, 1);
        clock.Advance(CVideoCache::kStartDelay);
        cache.Tick();
        ASSERT_EQ(cache.QueueLength(), 0);
    }
    // Tests call this before constructing the cache.
    void WriteIni(int maxCache) { std::ofstream(ini) << "[TKMeeting]\nMaxVideoCache=" << maxCache << "\n"; }

    std::string ini;
    qv::ManualClock clock{100000};
    Played played;
};

}  // namespace

TEST_F(VideoCacheTest, FrameIsPlayedWithinThreeMillisecondsOfItsTime)
{
    CVideoCache cache(&clock, ini);
    cache.Open(&played, &Played::Callback);
    EXPECT_EQ(cache.MaxVideoCache(), 1000);  // no file: the default
    const Bytes frame = {1, 2, 3};
    cache.Put(99900, frame.data(), 3);  // 100 ms on the way
    DWORD playout = 0;
    ASSERT_TRUE(cache.FirstPlayoutTime(&playout));
    // A frame 100 ms on the way gives a first delay sample of 100, which is taken as the average,
    // so playout is 99900 + 40 base + 100 = 100040.
    EXPECT_EQ(playout, 99900u + 40 + 100);

    clock.SetTick(playout - 4);
    // Four ms early, nothing plays, and Tick returns the 4 ms left as its wait.
    EXPECT_EQ(cache.Tick(), 4u);
    EXPECT_TRUE(played.frames.empty());
    clock.SetTick(playout - 2);
    // Two ms early, the frame plays: a frame that close to its time is played rather than waited
    // for.
    cache.Tick();
    ASSERT_EQ(played.frames.size(), 1u);
    EXPECT_EQ(played.frames[0], frame);
}

TEST_F(VideoCacheTest, DryQueueRaisesTheBaseDelayUpToTheIniLimit)
{
    WriteIni(120);
    CVideoCache cache(&clock, ini);
    cache.Open(&played, &Played::Callback);
    EXPECT_EQ(cache.MaxVideoCache(), 120);
    for (int i = 0; i < 20; ++i)
        cache.Tick();
    // Dry ticks before the first frame leave the base delay at its starting 40.
    EXPECT_EQ(cache.BaseDelay(), 40u);  // not started before the first frame

    const Bytes frame(20000, 7);  // beyond a pooled block
    cache.Put(clock.TickMs(), frame.data(), static_cast<int>(frame.size()));
    clock.Advance(40);
    cache.Tick();
    ASSERT_EQ(played.frames.size(), 1u);
    EXPECT_EQ(played.frames[0], frame);
    for (int i = 0; i < 10; ++i)
        cache.Tick();
    // Ten dry ticks after the frame add 50 ms, 5 ms each. Ten more would reach 140 but stop at the
    // limit of 120.
    EXPECT_EQ(cache.BaseDelay(), 90u);
    for (int i = 0; i < 10; ++i)
        cache.Tick();
    EXPECT_EQ(cache.BaseDelay(), 120u);  // capped at MaxVideoCache
}

TEST_F(VideoCacheTest, TwentyDryTicksAddOneHundredMilliseconds)
{
    CVideoCache cache(&clock, ini);
    cache.Open(&played, &Played::Callback);
    PlayOneFrame(cache);
    for (int i = 0; i < 20; ++i)
        cache.Tick();
    // 40 + 20 × 5 = 140.
    EXPECT_EQ(cache.BaseDelay(), 140u);
}

TEST_F(VideoCacheTest, DelaysAreAveragedAsSignedDifferences)
{
    CVideoCache cache(&clock, ini);
    cache.Open(&played, &Played::Callback);
    const BYTE b = 1;
    // The sender's clock runs 10 ms either side of ours: delays +10, -10, +10, -10, +10.
    const int delays[] = {10, -10, 10, -10, 10};
    for (int d : delays)
        cache.Put(clock.TickMs() - static_cast<DWORD>(d), &b, 1);
    // The fifth sample renews the average: (10 - 10 + 10 - 10 + 10) / 5 = 2.
    std::vector<DWORD> playouts;
    while (cache.QueueLength() > 0) {
        DWORD playout = 0;
        cache.FirstPlayoutTime(&playout);
        playouts.push_back(playout);
        clock.SetTick(playout);
        cache.Tick();
    }
    ASSERT_EQ(playouts.size(), 5u);
    // Frame i plays at its timestamp + 40 + the average then in force, so frame 1 still uses 10.
    // Averaging unsigned would turn each -10 into a huge value.
    EXPECT_EQ(playouts[0], 100000u - 10 + 40 + 10);  // the first delay is the average
    EXPECT_EQ(playouts[1], 100000u + 10 + 40 + 10);
    EXPECT_EQ(playouts[4], 100000u - 10 + 40 + 2);
}

TEST_F(VideoCacheTest, LastingBacklogShrinksTheBaseDelay)
{
    CVideoCache cache(&clock, ini);
    cache.Open(&played, &Played::Callback);
    PlayOneFrame(cache);
    for (int i = 0; i < 60; ++i)
        cache.Tick();  // base delay 40 + 300
    ASSERT_EQ(cache.BaseDelay(), 340u);
    const BYTE b = 1;
    // A steady backlog of ten frames far ahead, across two statistics periods.
    for (int i = 0; i < 10; ++i)
        cache.Put(clock.TickMs(), &b, 1);
    for (int period = 0; period < 2; ++period) {
        clock.Advance(CVideoCache::kStatisticsPeriod);
        cache.Tick();
    }
    // After two periods of backlog, the base delay is 340 × 0.618 = 210.12, truncated to 210.
    EXPECT_EQ(cache.BaseDelay(), static_cast<DWORD>(340 * 0.618));
}

TEST_F(VideoCacheTest, QueueHoldsAtMostItsLimitAndDropsTheOldest)
{
    CVideoCache cache(&clock, ini);
    cache.Open(&played, &Played::Callback);
    for (int i = 0; i < CVideoCache::kMaxQueuedFrames + 50; ++i) {
        const BYTE b = static_cast<BYTE>(i);
        cache.Put(clock.TickMs() + 60000, &b, 1);  // all due a minute from now
    }
    // Puts beyond the limit drop the oldest frames, so frames 0-49 are gone.
    EXPECT_EQ(cache.QueueLength(), CVideoCache::kMaxQueuedFrames);
    clock.Advance(70000);
    cache.Tick();
    ASSERT_EQ(played.frames.size(), 1u);
    // One Tick plays a single frame even though all are overdue, and that frame is 50, the oldest
    // one kept.
    EXPECT_EQ(played.frames[0], Bytes{50});
}

TEST_F(VideoCacheTest, ThreadPlaysFramesAndStops)
{
    // With no test clock, the frame is stamped from qv::DefaultClock. Start runs the playout
    // thread, and the test waits up to 10 s for the callback before stopping it.
    CVideoCache cache(nullptr, ini);
    ASSERT_TRUE(cache.Start(&played, &Played::Callback));
    const Bytes frame = {9, 8, 7};
    cache.Put(qv::DefaultClock().TickMs(), frame.data(), 3);
    ASSERT_TRUE(played.event.Wait(10000));
    cache.Stop();
    ASSERT_EQ(played.frames.size(), 1u);
    EXPECT_EQ(played.frames[0], frame);
}

// A 25 fps stream whose sender timestamps are fed through shift(i); returns, per frame,
// the time from its arrival until it was played (-1 when never played).
std::vector<int> PlayStream(qv::ManualClock& clock, CVideoCache& cache, int frames,
                            const std::function<std::int64_t(int)>& shift)
{
    // Stores each frame's playout time under the 16-bit frame number held in its two bytes. A 0
    // entry means the frame never played; this cannot clash with a real time because the clock
    // starts at 100000.
    struct Log {
        static void Callback(void* context, const BYTE* frame, int length)
        {
            auto* self = static_cast<Log*>(context);
            ASSERT_EQ(length, 2);
            self->played[frame[0] | (frame[1] << 8)] = self->clock->TickMs();
        }
        qv::ManualClock* clock;
        std::vector<DWORD> played;
    } log{&clock, std::vector<DWORD>(frames, 0)};
    cache.Open(&log, &Log::Callback);
    // Time runs as on the playout thread: the next tick comes after the wait the last
    // one asked for, or earlier when a frame arrives.
    std::vector<DWORD> arrival(frames);
    const DWORD senderStart = 5000;
    const DWORD start = clock.TickMs();
    DWORD nextTick = start;
    // Frames arrive every 40 ms. The extra pass with i == frames only runs ticks for 2000 ms more,
    // so the last frames can play.
    for (int i = 0; i <= frames; ++i) {
        const DWORD due = start + 40 * i + (i == frames ? 2000 : 0);
        // The signed difference keeps the comparison right across DWORD wrap. Tick's wait is
        // raised to at least 1 ms so that a zero wait still moves time on.
        while (static_cast<std::int32_t>(nextTick - due) < 0) {
            clock.SetTick(nextTick);
            nextTick += std::max<DWORD>(cache.Tick(), 1);
        }
        clock.SetTick(due);
        if (i == frames)
            break;
        arrival[i] = due;
        const BYTE body[2] = {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8)};
        // 20 ms on the way.
        cache.Put(static_cast<DWORD>(senderStart + 40 * i - 20 + shift(i)), body, 2);
        // An arrival resets the next tick to now, since a new frame wakes the thread.
        nextTick = due;
    }
    std::vector<int> waited(frames, -1);
    for (int i = 0; i < frames; ++i)
        if (log.played[i] != 0)
            waited[i] = static_cast<int>(log.played[i] - arrival[i]);
    return waited;
}

TEST_F(VideoCacheTest, SenderTimestampFarAheadNeverHoldsTheQueue)
{
    struct Case {
        const char* name;
        std::function<std::int64_t(int)> shift;
    };
    const Case cases[] = {
        {"one frame ten seconds ahead", [](int i) { return i == 50 ? 10000 : 0; }},
        {"one frame a minute ahead", [](int i) { return i == 50 ? 60000 : 0; }},
        {"one frame ten seconds behind", [](int i) { return i == 50 ? -10000 : 0; }},
        {"sender clock jumps ahead for good", [](int i) { return i >= 50 ? 10000 : 0; }},
        {"sender clock jumps back for good", [](int i) { return i >= 50 ? -10000 : 0; }},
        {"two bogus frames in a row", [](int i) { return i == 50 || i == 51 ? 30000 : 0; }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh cache on the same clock, which keeps running on from the previous
        // case.
        CVideoCache cache(&clock, ini);
        const std::vector<int> waited = PlayStream(clock, cache, 150, c.shift);
        for (int i = 0; i < 150; ++i) {
            // Every frame plays, within the base delay plus a little of arriving.
            EXPECT_GE(waited[i], 0) << c.name << ", frame " << i;
            EXPECT_LE(waited[i], 100) << c.name << ", frame " << i;
        }
    }
}

TEST_F(VideoCacheTest, TimestampWithinTheBoundIsStillTrusted)
{
    CVideoCache cache(&clock, ini);
    // Half a second ahead is within the bound: the frame waits for its time.
    const std::vector<int> waited = PlayStream(clock, cache, 20, [](int i) { return i == 10 ? 500 : 0; });
    // The frame waits out its 500 ms shift plus at most 40 ms, the base delay. Frame 9, just
    // before it, shows that normal frames still play promptly.
    EXPECT_GE(waited[10], 500);
    EXPECT_LE(waited[10], 540);
    EXPECT_LE(waited[9], 100);
}
