// The send-rate controller gives the frame rates of its plan (one key frame a second plus
// the delta frames the rest of the budget holds, capped at the target) and averages the
// last 3 key frames and the last 24 delta frames.

#include <gtest/gtest.h>

#include "common/testing/TraceCapture.h"
#include "media/devices/SendRateControl.h"
#include "media/devices/VideoRatePlan.h"

namespace {

struct RateCase {
    const char* name;
    // target is the frame rate asked for, bitRate the send rate in bits/s, keyBytes and deltaBytes
    // the frame sizes, and rate the expected result.
    int target;
    int bitRate;
    int keyBytes;
    int deltaBytes;
    double rate;
};
void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class SendRateTable : public testing::TestWithParam<RateCase> {};

TEST_P(SendRateTable, UpdateGivesThePlannedRate)
{
    const RateCase& c = GetParam();
    qv::ManualClock clock(1000);
    CSendRateControl control(clock);
    control.SetFrameRate(c.target);
    // Four key frames and 30 delta frames overfill the windows of 3 and 24, so each average is
    // just the frame size.
    for (int i = 0; i < 4; ++i)
        control.AddKeyFrame(c.keyBytes);
    for (int i = 0; i < 30; ++i)
        control.AddDeltaFrame(c.deltaBytes);
    // A second must pass before Update computes a new rate.
    clock.Advance(1000);
    // rate starts at -1, so an Update that never writes it fails the check.
    double rate = -1;
    control.Update(c.bitRate, &rate);
    EXPECT_NEAR(rate, c.rate, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Plans, SendRateTable,
                         testing::Values(
                             // B = 32,000, budget 28,800: (28,800 - 8,000) / 1,000 + 1 = 21.8, capped to 15.
                             RateCase{"CappedToTarget", 15, 256000, 8000, 1000, 15.0},
                             // Same budget, bigger deltas: (28,800 - 8,000) / 2,000 + 1 = 11.4.
                             RateCase{"BudgetAt90Percent", 15, 256000, 8000, 2000, 11.4},
                             // 512,000 uses 0.8: B = 64,000, budget 51,200: (51,200 - 8,000) / 4,000 + 1 = 11.8.
                             RateCase{"BudgetAt80PercentFrom384k", 15, 512000, 8000, 4000, 11.8},
                             // 384,000 itself is already on 0.8: B = 48,000, budget 38,400: 30,400 / 3,000 + 1.
                             RateCase{"Exactly384kUses80Percent", 30, 384000, 8000, 3000, 30400.0 / 3000.0 + 1.0},
                             // Key frame larger than a second's bytes: B = 8,000 / 16,000 = 0.5.
                             RateCase{"KeyFrameOverBudget", 15, 64000, 16000, 500, 0.5},
                             // Target 0 counts as 15.
                             RateCase{"TargetZeroIs15", 0, 1000000, 1000, 100, 15.0}),
                         [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST(SendRateControl, BitRateZeroGivesTheTargetAndWithinASecondTheLastRate)
{
    qv::ManualClock clock(0);
    CSendRateControl control(clock);
    control.SetFrameRate(20);
    double rate = 0;
    // A bit rate of 0 gives the target, 20, straight back.
    control.Update(0, &rate);
    EXPECT_EQ(rate, 20.0);

    for (int i = 0; i < 4; ++i)
        control.AddKeyFrame(16000);
    clock.Advance(999);
    control.Update(64000, &rate);
    EXPECT_EQ(rate, 15.0) << "within a second the rate of the last update stands";
    clock.Advance(1);
    control.Update(64000, &rate);
    // At exactly a second: 64,000 / 8 = 8,000 bytes against a 16,000-byte key frame gives 0.5.
    EXPECT_EQ(rate, 0.5);
    clock.Advance(500);
    for (int i = 0; i < 4; ++i)
        control.AddKeyFrame(1000);
    // Only 500 ms have passed since the update at 1,000, so the smaller key frames do not change
    // the rate yet.
    control.Update(64000, &rate);
    EXPECT_EQ(rate, 0.5) << "the next update comes a second after the last one";
}

TEST(SendRateControl, UpdateLogsBudgetAndRate)
{
    qv::test::TraceCapture trace;
    qv::ManualClock clock(0);
    CSendRateControl control(clock);
    control.SetFrameRate(15);
    for (int i = 0; i < 4; ++i)
        control.AddKeyFrame(8000);
    for (int i = 0; i < 25; ++i)
        control.AddDeltaFrame(1000);
    clock.Advance(1000);
    double rate = 0;
    control.Update(256000, &rate);
    // 256,000 / 8 = 32,000 bytes, 90% of it is 28,800, and the rate is capped at the target of 15.
    EXPECT_TRUE(trace.Contains("---------------- MaxBitrate =28800, cmpFrm=15.000000 ")) << trace.Text();
}

TEST(SendRateControl, WindowsAverageTheLastThreeKeyAndTwentyFourDeltaFrames)
{
    qv::ManualClock clock(0);
    CSendRateControl control(clock);
    // Empty windows average to 1, not 0.
    EXPECT_EQ(control.AverageKeyFrame(), 1);
    EXPECT_EQ(control.AverageDeltaFrame(), 1);
    EXPECT_EQ(control.AddKeyFrame(300), 300);
    EXPECT_EQ(control.AddKeyFrame(600), 450);
    EXPECT_EQ(control.AddKeyFrame(900), 600);
    // (600 + 900 + 1,200) / 3 = 900 once 300 leaves the window.
    EXPECT_EQ(control.AddKeyFrame(1200), 900) << "the fourth frame pushes the first out";
    EXPECT_EQ(control.AddKeyFrame(0), 900) << "an empty frame records nothing";
    // (900 + 1,200 + 1,500) / 3 = 1,200, since the 0 was not stored.
    EXPECT_EQ(control.AddKeyFrame(1500), 1200);

    for (int i = 1; i <= 24; ++i)
        control.AddDeltaFrame(100);
    EXPECT_EQ(control.AverageDeltaFrame(), 100);
    control.AddDeltaFrame(2500);  // 23 x 100 + 2,500 over 24
    EXPECT_EQ(control.AverageDeltaFrame(), (23 * 100 + 2500) / 24);

    // Changing the frame rate clears both windows back to the empty average of 1.
    control.SetFrameRate(10);
    EXPECT_EQ(control.AverageKeyFrame(), 1);
    EXPECT_EQ(control.AverageDeltaFrame(), 1);
    EXPECT_EQ(control.TargetFrameRate(), 10);
}

struct PlanCase {
    int kbit;
    int encoderBitRate, frameRate, quality;
};

TEST(VideoRatePlan, SetBitRateTable)
{
    // Rows sit on both sides of each step, as 1536 and 1535, 768 and 767, 64 and 63, to pin where
    // frame rate and quality change; the encoder gets 800 bit/s per kbit (512 gives 409,600), but
    // never less than 1,000.
    const PlanCase cases[] = {
        {512, 409600, 18, 68},   {0, 1000, 1, 48},        {-5, 1000, 18, 68},     {2000, 1600000, 20, 78},
        {1536, 1228800, 20, 78}, {1535, 1228000, 20, 76}, {1024, 819200, 20, 76}, {768, 614400, 20, 72},
        {767, 613600, 18, 68},   {384, 307200, 15, 68},   {256, 204800, 12, 68},  {128, 102400, 8, 68},
        {64, 51200, 5, 68},      {63, 50400, 3, 64},      {32, 25600, 3, 64},     {20, 16000, 2, 60},
        {15, 12000, 2, 56},      {10, 8000, 1, 52},       {9, 7200, 1, 48},       {1, 1000, 1, 48},
    };
    for (const auto& c : cases) {
        const VideoRatePlan plan = PlanVideoBitRate(c.kbit);
        // nominalBitRate is the plain kbit x 1,000, negative input included.
        EXPECT_EQ(plan.nominalBitRate, c.kbit * 1000) << c.kbit;
        EXPECT_EQ(plan.encoderBitRate, c.encoderBitRate) << c.kbit;
        EXPECT_EQ(plan.frameRate, c.frameRate) << c.kbit;
        EXPECT_EQ(plan.quality, c.quality) << c.kbit;
    }
}

TEST(VideoRatePlan, MaxSendBitRateIsCappedAndZeroMeansTheCap)
{
    // The cap is 2,048,000: 0 and anything above 2,048 kbit give it, while 256 gives 256,000.
    EXPECT_EQ(MaxSendBitRate(0), 2048000);
    EXPECT_EQ(MaxSendBitRate(3000), 2048000);
    EXPECT_EQ(MaxSendBitRate(2048), 2048000);
    EXPECT_EQ(MaxSendBitRate(2049), 2048000);
    EXPECT_EQ(MaxSendBitRate(256), 256000);
    EXPECT_EQ(MaxSendBitRate(5000000), 2048000) << "no overflow on absurd rates";
}

}  // namespace
