// The device threads over a fake sound system: block shape and conversion at the edge,
// a failing stream ending the run, and the bounded stop on a stalled device.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "media/sound/AudioCapture.h"
#include "media/sound/AudioPlayer.h"
#include "media/sound/tests/FakeSoundBackend.h"

namespace {

constexpr int kBlockBytes = 640;

WAVEFORMATEX EngineFormat()
{
    return WAVEFORMATEX{};
}

// Collects blocks the device hands over; for players it answers with a constant block.
struct Collector {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<short>> blocks;
    std::vector<std::uint32_t> sequences;
    std::vector<std::uint32_t> kinds;
    std::vector<int> levels;
    short answer = 0;

    static int OnBlock(void* ctx, CAudioBuffer** block)
    {
        auto* self = static_cast<Collector*>(ctx);
        std::lock_guard<std::mutex> guard(self->lock);
        CAudioBuffer* b = *block;
        self->blocks.emplace_back(b->Samples(), b->Samples() + b->size / 2);
        self->sequences.push_back(b->sequence);
        self->kinds.push_back(b->kind);
        self->levels.push_back(b->level);
        std::fill(b->Samples(), b->Samples() + b->size / 2, self->answer);
        self->changed.notify_all();
        return 0;
    }
    bool WaitBlocks(std::size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return blocks.size() >= n; });
    }
};

TEST(SoundDeviceTest, CaptureHandsEngineBlocksConvertedAtTheEdge)
{
    struct Case {
        bool enginePair;  // the pair that runs the device at the engine rate
        int deviceRate;
    };
    for (const Case c : {Case{false, 48000}, Case{true, 16000}}) {
        SCOPED_TRACE(c.deviceRate);
        qv::ManualClock clock(500);
        FakeSoundBackend fake(&clock);
        fake.FailAfter(6);
        Collector got;
        std::unique_ptr<CAudioCapture> capture = c.enginePair ? std::make_unique<CDSoundCapture>(&fake, &clock)
                                                              : std::make_unique<CAudioCapture>(&fake, &clock);
        capture->SetCallback(&got, &Collector::OnBlock);
        const WAVEFORMATEX format = EngineFormat();
        ASSERT_TRUE(capture->StartCapture(0, &format, kBlockBytes));
        ASSERT_TRUE(capture->WaitEnded(20000));
        EXPECT_EQ(fake.OpenedRate(), c.deviceRate);
        std::lock_guard<std::mutex> guard(got.lock);
        ASSERT_EQ(got.blocks.size(), 6u);
        for (std::size_t i = 0; i < got.blocks.size(); ++i) {
            EXPECT_EQ(got.blocks[i].size(), 320u);
            EXPECT_EQ(got.sequences[i], i);
            EXPECT_EQ(got.kinds[i], 1u);
            EXPECT_EQ(got.levels[i], -1);
        }
        if (c.enginePair) {
            for (std::size_t i = 0; i < 320; ++i)
                EXPECT_EQ(got.blocks[1][i], static_cast<short>(320 + i));
        } else {
            // A ramp of one step per 48 kHz sample rises three steps per 16 kHz sample.
            EXPECT_NEAR(got.blocks[3][100] - got.blocks[3][99], 3, 1);
        }
        // The stream broke: the run ends with an error a caller can read, not a hang.
        EXPECT_TRUE(capture->Failed());
        EXPECT_EQ(capture->ErrorText(), "fake device failed");
        capture->Stop();
        EXPECT_FALSE(fake.Aborted());
    }
}

TEST(SoundDeviceTest, PlayerStartsWithSilenceThenPlaysWhatTheEngineReturns)
{
    // A stream that waits for room has one block less queued when the mix is made, so
    // the block coming back as echo reference is still the one being heard.
    for (const bool waitsForRoom : {false, true}) {
        for (const bool withCallback : {false, true}) {
            SCOPED_TRACE(testing::Message() << "waits for room " << waitsForRoom << ", callback " << withCallback);
            qv::ManualClock clock;
            FakeSoundBackend fake(&clock);
            fake.FailAfter(12);
            fake.WaitsForRoom(waitsForRoom);
            Collector got;
            CDSoundPlayer player(&fake, &clock);
            got.answer = 1234;
            const WAVEFORMATEX format = EngineFormat();
            if (withCallback) {
                // Set before the first block leaves the queue: the fake runs as fast as it can.
                player.SetCallback(&Collector::OnBlock, &got);
            }
            ASSERT_TRUE(player.Start(0, &format, kBlockBytes));
            ASSERT_TRUE(player.WaitEnded(20000));
            WAVEFORMATEX back;
            player.GetFormat(&back);
            EXPECT_EQ(back.nSamplesPerSec, 16000u);
            const std::vector<short> written = fake.Written();
            ASSERT_EQ(written.size(), 12u * 320u);
            const std::size_t queued = CAudioPlayer::kQueuedBlocks - (waitsForRoom ? 1 : 0);
            const std::size_t primed = queued * 320;
            for (std::size_t i = 0; i < primed; ++i)
                ASSERT_EQ(written[i], 0) << i;
            for (std::size_t i = primed; i < written.size(); ++i)
                ASSERT_EQ(written[i], withCallback ? 1234 : 0) << i;
            if (withCallback) {
                std::lock_guard<std::mutex> guard(got.lock);
                ASSERT_EQ(got.blocks.size(), 12u - queued + 1);
                EXPECT_EQ(got.kinds[0], 0u);
                // The block that just left the queue comes back: silence first, then what was played.
                EXPECT_EQ(got.blocks[0][0], 0);
                EXPECT_EQ(got.blocks[queued][0], 1234);
                if (queued > 1) {
                    EXPECT_EQ(got.blocks[queued - 1][0], 0);
                }
            }
            EXPECT_TRUE(player.Failed());
        }
    }
}

TEST(SoundDeviceTest, StopOfRunningDeviceNeedsNoReset)
{
    qv::ManualClock clock;
    FakeSoundBackend fake(&clock);
    Collector got;
    CAudioCapture capture(&fake, &clock);
    capture.SetCallback(&got, &Collector::OnBlock);
    const WAVEFORMATEX format = EngineFormat();
    ASSERT_TRUE(capture.StartCapture(0, &format, kBlockBytes));
    ASSERT_TRUE(got.WaitBlocks(3));
    capture.Stop();  // the clock never moves: the thread ends of itself
    EXPECT_FALSE(fake.Aborted());
    EXPECT_FALSE(capture.Failed());
}

// A device that stops answering: Stop waits 3 s of the clock, then resets the stream.
TEST(SoundDeviceTest, StopOfStalledDeviceResetsAfterThreeSeconds)
{
    for (const bool capturing : {true, false}) {
        SCOPED_TRACE(capturing);
        qv::ManualClock clock(1000);
        FakeSoundBackend fake(&clock);
        fake.StallAfter(2);
        CAudioCapture capture(&fake, &clock);
        CAudioPlayer player(&fake, &clock);
        const WAVEFORMATEX format = EngineFormat();
        ASSERT_TRUE(capturing ? capture.StartCapture(0, &format, kBlockBytes) : player.Start(0, &format, kBlockBytes));
        ASSERT_TRUE(fake.WaitStalled());

        auto stopped = std::async(std::launch::async, [&] {
            if (capturing)
                capture.Stop();
            else
                player.Stop();
        });
        while (stopped.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (qv::TickDiff(clock.TickMs(), 1000) < 3000) {
                ASSERT_FALSE(fake.Aborted()) << "reset before 3 s at tick " << clock.TickMs();
            }
            ASSERT_LT(qv::TickDiff(clock.TickMs(), 1000), 60000) << "stop never returned";
            clock.Advance(200);
        }
        EXPECT_TRUE(fake.Aborted());
        EXPECT_GE(qv::TickDiff(fake.AbortTick(), 1000), 3000);
        EXPECT_FALSE(capturing ? capture.Failed() : player.Failed());
    }
}

TEST(SoundDeviceTest, StartRejectsBadArgumentsAndUnknownDevices)
{
    qv::ManualClock clock;
    FakeSoundBackend fake(&clock);
    CAudioCapture capture(&fake, &clock);
    CAudioPlayer player(&fake, &clock);
    const WAVEFORMATEX format = EngineFormat();
    EXPECT_FALSE(capture.StartCapture(0, nullptr, kBlockBytes));
    EXPECT_FALSE(capture.StartCapture(0, &format, 0));
    EXPECT_FALSE(capture.StartCapture(1, &format, kBlockBytes));
    EXPECT_FALSE(player.Start(0, nullptr, kBlockBytes));
    EXPECT_FALSE(player.Start(1, &format, kBlockBytes));
    capture.Stop();  // a stop after a failed start returns at once
    player.Stop();
}

}  // namespace
