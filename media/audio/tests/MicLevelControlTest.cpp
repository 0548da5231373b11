/*
 * Tests for CMicLevelControl that drive it through a fake mixer line which records every volume
 * write, feeding 320-sample frames whose one nonzero sample sets the peak level. They check the
 * per-frame step requests summed in the accumulator, when those steps reach SetVolume, how far the
 * volume may fall, and how the near and far activity estimates follow the detector flags. The
 * fifth-call tick depends on a call counter kept by the class rather than by an instance, so SetUp
 * resets it before every test.
 */
#include "media/audio/MicLevelControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class FakeLine : public IMixerLine {
public:
    FakeLine(int volume, int lo = 0, int hi = 65535) : volume(volume), lo(lo), hi(hi) {}
    // Returning -1 makes the line unreadable to the control, which must then leave the volume
    // untouched.
    int GetVolume() override { return readable ? volume : -1; }
    int GetMinVolume() override { return lo; }
    int GetMaxVolume() override { return hi; }
    bool SetVolume(int v) override
    {
        volume = v;
        ++sets;
        return true;
    }
    int volume, lo, hi;
    bool readable = true;
    int sets = 0;
};

std::vector<short> PeakFrame(double peakDb)
{
    std::vector<short> f(320, 0);
    // The peak amplitude is 32768 * 10^(dB/20), capped at 32767: -0.5 dB gives about 30935, and
    // -20 dB gives 3277.
    f[100] = static_cast<short>(std::lround(std::min(32767.0, 32768.0 * std::pow(10.0, peakDb / 20.0))));
    return f;
}

class MicLevel : public ::testing::Test {
protected:
    void SetUp() override { CMicLevelControl::ResetCallCounter(); }
};

}  // namespace

TEST_F(MicLevel, OverloadLowersTheVolumeByThreeStepsAtOnce)
{
    FakeLine line(30000);
    CMicLevelControl c;
    c.SetLine(&line);
    auto f = PeakFrame(-0.5);
    c.Process(f.data(), 320, 1, 0);
    // 576 is three steps of 192 (the step size used at the end of the fifth-call test), and the
    // accumulator is cleared by the applied change.
    EXPECT_EQ(line.volume, 30000 - 576);
    EXPECT_EQ(c.Accumulator(), 0);
}

TEST_F(MicLevel, StepRequestsByPeak)
{
    struct Case {
        double peakDb;
        int nearVad;
        int acc;
    };
    const Case cases[] = {
        {-3.49, 0, -240},                  // ceil(2.51 * -96)
        {-5.0, 1, -96},   {-20.0, 1, 48},  // near speech, quiet far side
        {-8.0, 1, -48},   {-20.0, 0, 0},   // no near speech but near activity still 0.5
        {-50.0, 0, 0},
    };
    for (const auto& cs : cases) {
        FakeLine line(30000);
        CMicLevelControl c;
        c.SetLine(&line);
        auto f = PeakFrame(cs.peakDb);
        c.Process(f.data(), 320, cs.nearVad, 0);
        EXPECT_EQ(c.Accumulator(), cs.acc) << cs.peakDb;
        // On a first call the requests only accumulate, so no case reaches SetVolume.
        EXPECT_EQ(line.sets, 0);
    }
}

TEST_F(MicLevel, QuietNearSpeechRaisesTheVolumeOnlyOnAFifthCallTick)
{
    FakeLine line(30000);
    CMicLevelControl c;
    c.SetLine(&line);
    auto f = PeakFrame(-20.0);
    for (int call = 1; call <= 14; ++call) {
        c.Process(f.data(), 320, 1, 0);
        EXPECT_EQ(line.volume, 30000) << call;
        // A -20 dB peak with near speech asks for 48 each call, so after call n the accumulator is
        // 48 * n.
        EXPECT_EQ(c.Accumulator(), 48 * call);
    }
    c.Process(f.data(), 320, 1, 0);  // call 15: acc 720 -> round(3.75) = 4 steps
    EXPECT_EQ(line.volume, 30000 + 4 * 192);
    EXPECT_EQ(c.Accumulator(), 0);
}

TEST_F(MicLevel, VolumeNeverEndsBelowTheLowerBound)
{
    struct Case {
        int start, lo, bound;
    };
    const Case cases[] = {{12000, 0, 8703}, {3000, 0, 8703}, {20000, 10000, 13072}};
    for (const auto& cs : cases) {
        FakeLine line(cs.start, cs.lo);
        CMicLevelControl c;
        c.SetLine(&line);
        auto f = PeakFrame(-0.2);
        for (int i = 0; i < 40; ++i) {
            // Far activity with near-overload peaks drives the volume down over 40 frames.
            c.Process(f.data(), 320, 0, 1);
            EXPECT_GE(line.volume, std::min(cs.start, cs.bound) < 5631 ? 5631 : cs.bound - 576) << cs.start;
        }
        // After 40 frames the volume has settled exactly on the case's bound, whatever the start.
        EXPECT_EQ(line.volume, cs.bound) << cs.start;
    }
}

TEST_F(MicLevel, UnreadableLineIsLeftAlone)
{
    FakeLine line(30000);
    line.readable = false;
    CMicLevelControl c;
    c.SetLine(&line);
    auto f = PeakFrame(-0.1);
    // A -0.1 dB peak would be an overload on a readable line, yet no SetVolume is made.
    c.Process(f.data(), 320, 1, 0);
    EXPECT_EQ(line.sets, 0);
    CMicLevelControl none;
    none.Process(f.data(), 320, 1, 0);  // no line: nothing to do
}

TEST_F(MicLevel, ActivitiesFollowTheDetectorsWithAFiveSecondMemory)
{
    FakeLine line(30000);
    CMicLevelControl c;
    c.SetLine(&line);
    auto f = PeakFrame(-40.0);
    for (int i = 0; i < 250; ++i)
        c.Process(f.data(), 320, 0, 1);
    // 250 frames = 5 s: the start values have decayed to 1 %.
    EXPECT_NEAR(c.NearActivity(), 0.5 * 0.01, 1e-3);
    // Near activity decays from 0.5 towards 0 and far activity from 0.1 towards 1, both to 1 % of
    // their starting distance after 5 s.
    EXPECT_NEAR(c.FarActivity(), 1.0 - 0.9 * 0.01, 1e-3);
}
