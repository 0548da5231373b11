// ALSA devices through the library's own "null" PCM, which every installation has:
// it is listed last for both directions, opens by its index and moves blocks at
// real-time pace; ALSA's "default" comes first.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media/sound/AlsaSoundBackend.h"
#include "media/sound/AudioCapture.h"
#include "media/sound/AudioPlayer.h"
#include "media/sound/tests/EngineBlocks.h"

namespace {

struct Counter {
    std::mutex lock;
    std::condition_variable changed;
    int blocks = 0;
    bool silent = true;
    static int OnBlock(void* ctx, CAudioBuffer** block)
    {
        auto* self = static_cast<Counter*>(ctx);
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->blocks;
        for (std::uint32_t i = 0; i < (*block)->size / 2; ++i)
            self->silent = self->silent && (*block)->Samples()[i] == 0;
        self->changed.notify_all();
        return 0;
    }
    bool Wait(int n)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return blocks >= n; });
    }
};

TEST(AlsaDeviceTest, NullPcmCapturesSilenceAndPlays)
{
    CAlsaSoundBackend backend;
    const int in = IndexOf(backend.CaptureDevices(), "null");
    const int out = IndexOf(backend.PlaybackDevices(), "null");
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    EXPECT_EQ(in + 1, static_cast<int>(backend.CaptureDevices().size()));
    EXPECT_EQ(out + 1, static_cast<int>(backend.PlaybackDevices().size()));
    // ALSA's "default" is the device a new user gets, hinted or not.
    EXPECT_EQ(IndexOf(backend.CaptureDevices(), "default"), 0);
    EXPECT_EQ(IndexOf(backend.PlaybackDevices(), "default"), 0);
    const WAVEFORMATEX format;

    Counter captured;
    CAudioCapture capture(&backend);
    capture.SetCallback(&captured, &Counter::OnBlock);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(capture.StartCapture(in, &format, 640));
    ASSERT_TRUE(captured.Wait(10));
    // Ten 20 ms blocks cannot arrive faster than the time they hold (less the first one).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(180));
    capture.Stop();
    EXPECT_FALSE(capture.Failed()) << capture.ErrorText();
    EXPECT_TRUE(captured.silent);

    Counter played;
    CAudioPlayer player(&backend);
    ASSERT_TRUE(player.Start(out, &format, 640));
    player.SetCallback(&Counter::OnBlock, &played);
    ASSERT_TRUE(played.Wait(3));
    player.Stop();
    EXPECT_FALSE(player.Failed()) << player.ErrorText();

    std::string error;
    EXPECT_EQ(backend.OpenCapture(static_cast<int>(backend.CaptureDevices().size()), 48000, error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
