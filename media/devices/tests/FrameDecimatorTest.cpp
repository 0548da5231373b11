// Measured rate and decimation with the injected clock: a camera at 25 frames/s, an encode
// rate of 15 and a send-rate controller that allows 15 let 3 of every 5 frames through.

#include <gtest/gtest.h>

#include "media/devices/FrameDecimator.h"
#include "media/devices/SendRateControl.h"

namespace {

TEST(FrameDecimator, TwentyFiveInFifteenOutEncodes179Of300)
{
    qv::ManualClock clock(5000);
    CFrameDecimator decimator(clock);
    CSendRateControl control(clock);
    decimator.Start(15);
    decimator.ResetRatio(15);
    control.SetFrameRate(15);
    int encoded = 0, sinceKey = 0;
    for (int frame = 0; frame < 300; ++frame) {
        if (decimator.OnFrame()) {
            ++encoded;
            // One key frame a second among small deltas, at 512 kbit/s: room for all 15.
            if (sinceKey++ % 15 == 0)
                control.AddKeyFrame(6000);
            else
                control.AddDeltaFrame(1500);
            double rate = 0;
            control.Update(512000, &rate);
            decimator.SetEncodeRate(rate);
        }
        if (frame < 125) {
            EXPECT_EQ(decimator.MeasuredRate(), 25) << "the first window counts as 25";
        }
        clock.Advance(40);
    }
    EXPECT_NEAR(encoded, 179, 1);
    EXPECT_EQ(decimator.MeasuredRate(), 25);
}

TEST(FrameDecimator, MeasuresTheRateOverFiveSecondWindows)
{
    qv::ManualClock clock(0);
    CFrameDecimator decimator(clock);
    decimator.Start(10);
    decimator.ResetRatio(10);
    // 10 frames/s for six seconds.
    for (int i = 0; i < 60; ++i) {
        decimator.OnFrame();
        clock.Advance(100);
    }
    EXPECT_EQ(decimator.MeasuredRate(), 10);
    int encoded = 0;
    for (int i = 0; i < 100; ++i) {
        encoded += decimator.OnFrame() ? 1 : 0;
        clock.Advance(100);
    }
    EXPECT_EQ(encoded, 100) << "a camera at the encode rate loses nothing";
}

TEST(FrameDecimator, EncodeRateZeroStopsEncodingUntilItComesBack)
{
    qv::ManualClock clock(0);
    CFrameDecimator decimator(clock);
    decimator.Start(15);
    decimator.ResetRatio(15);
    decimator.SetEncodeRate(0.0);
    int encoded = 0;
    for (int i = 0; i < 50; ++i) {
        encoded += decimator.OnFrame() ? 1 : 0;
        clock.Advance(40);
    }
    EXPECT_EQ(encoded, 0);
    decimator.SetEncodeRate(25.0);
    decimator.ResetRatio(25);
    for (int i = 0; i < 10; ++i)
        encoded += decimator.OnFrame() ? 1 : 0;
    EXPECT_EQ(encoded, 10);
}

}  // namespace
