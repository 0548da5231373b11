/*
 * Checks CAudioLevel against a manual clock: a level is computed only once 100 ms have passed
 * since the last one, from the samples added since then, and reads in between return the previous
 * value; the static energy helpers are checked on small arrays.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/codecs/AudioLevel.h"
#include "platform/Clock.h"

namespace {

// Alternates sign every 16 samples, starting negative, so every sample's magnitude equals the
// amplitude.
std::vector<short> Square(int samples, short amplitude)
{
    std::vector<short> pcm(samples);
    for (int i = 0; i < samples; ++i)
        pcm[i] = (i / 16) % 2 ? amplitude : static_cast<short>(-amplitude);
    return pcm;
}

}  // namespace

TEST(AudioLevel, ReadsFullScaleSilenceAndChangesOnlyEvery100ms)
{
    qv::ManualClock clock(5000);
    CAudioLevel level(&clock);
    level.Start();
    const std::vector<short> loud = Square(320, 24575);
    const std::vector<short> quiet(320, 0);
    const std::vector<short> half = Square(320, 12288);

    for (int i = 0; i < 5; ++i) {  // 20 ms frames
        // 640 is the size in bytes of the 320 samples.
        level.Add(loud.data(), 640);
        clock.Advance(20);
    }
    EXPECT_EQ(level.GetLevel(), 0);  // nothing computed before 100 ms
    level.Add(quiet.data(), 640);    // at 100 ms: the loud period is measured
    EXPECT_EQ(level.GetLevel(), 100);
    clock.Advance(99);
    level.Add(half.data(), 640);
    EXPECT_EQ(level.GetLevel(), 100);  // 99 ms: still the old value
    clock.Advance(1);
    level.Add(quiet.data(), 640);
    EXPECT_EQ(level.GetLevel(), 25);  // (0 + 12288) / 2 * 100 / 24575
    clock.Advance(100);
    level.Add(quiet.data(), 640);
    EXPECT_EQ(level.GetLevel(), 0);
    clock.Advance(100);
    level.Add(nullptr, 0);
    EXPECT_EQ(level.GetLevel(), 0);  // no samples counted
}

TEST(AudioLevel, EnergyFunctions)
{
    const short s16[] = {-3, 4, -32768, 5};
    EXPECT_EQ(CAudioLevel::Energy16Mono(s16, 2), 7u);
    // Two stereo frames sum all four magnitudes: 3 + 4 + 32768 + 5 = 32780.
    EXPECT_EQ(CAudioLevel::Energy16Stereo(s16, 2), 32780u);
    const BYTE s8[] = {0x80, 0xFF, 0x7F, 0x01};
    // 8-bit samples are measured from 0x80, so 0x80 gives 0 and 0xFF gives 0x7F.
    EXPECT_EQ(CAudioLevel::Energy8Mono(s8, 2), 0x7Fu);
    EXPECT_EQ(CAudioLevel::Energy8Stereo(s8, 2), 0x7Fu + 0x7F + 1);
}
