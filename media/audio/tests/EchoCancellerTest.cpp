/*
 * Tests for the subband filter bank, the subband echo filter and the echo canceller that uses
 * them. The canceller tests build a synthetic room (a direct path plus a decaying noise tail), run
 * the far signal through it to make the near signal, and feed both to the canceller in 32-sample
 * blocks. Echo reduction is the near input's power minus the output's power in dB, with the output
 * read 353 samples later because the bank delays it by that much. Other tests check the bank's
 * prototype and reconstruction, Init's accepted parameters and the delay tracker's rule table.
 */
#include "media/audio/EchoCanceller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "media/audio/SubbandBank.h"
#include "media/audio/SubbandEchoFilter.h"
#include "media/audio/tests/Signals.h"
#include "media/audio/tests/Speech.h"

using namespace audiotest;

namespace {

// A room: direct path after `delay` samples, then an exponentially decaying diffuse tail.
std::vector<double> RoomResponse(int delay, int tail, double gain, std::uint32_t seed)
{
    // The fixed seed gives every run the same tail, so the thresholds below hold the same way each
    // time.
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, 1.0);
    std::vector<double> h(delay + tail, 0.0);
    // Taps before `delay` stay zero, and the loop starts at 1, so h[delay] keeps the plain
    // direct-path gain.
    h[delay] = gain;
    for (int i = 1; i < tail; ++i)
        h[delay + i] = gain * 0.3 * d(rng) * std::exp(-i / 240.0);
    return h;
}

std::vector<short> Convolve(const std::vector<short>& x, const std::vector<double>& h)
{
    std::vector<short> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        double s = 0.0;
        // Capping k at n + 1 keeps x[n - k] in range, so samples before x starts count as silence.
        const std::size_t kmax = std::min(h.size(), n + 1);
        for (std::size_t k = 0; k < kmax; ++k)
            if (h[k] != 0.0)
                s += h[k] * x[n - k];
        // Rounding, then clamping to the 16-bit range, keeps loud sums from wrapping around.
        y[n] = static_cast<short>(std::clamp(std::lrint(s), -32768L, 32767L));
    }
    return y;
}

struct EchoRun {
    double erleDb;
    int estimate;
};

// Runs the canceller over far/near in 2 ms blocks; ERLE over the last two seconds of
// frames where the far side is active.
EchoRun RunCanceller(const std::vector<short>& far, const std::vector<short>& near)
{
    CEchoCanceller ec;
    EXPECT_TRUE(ec.Init(16000, 2.0f, 128));
    std::vector<short> out(near.size());
    // Blocks of 32 samples are 2 ms at 16 kHz; samples past the last whole block stay zero in
    // `out`.
    for (std::size_t i = 0; i + 32 <= far.size(); i += 32)
        EXPECT_TRUE(ec.ProcessBlock(&far[i], &near[i], &out[i], 32));
    // The last 32,000 samples are the final two seconds; the loop below stops 353 short of the end
    // so that out[i + lag] stays in range.
    const std::size_t from = near.size() - 32000;
    // The bank delays the output by 353 samples.
    const std::size_t lag = 353;
    double pin = 0, pout = 0;
    for (std::size_t i = from; i + lag < near.size(); ++i) {
        pin += double(near[i]) * near[i];
        pout += double(out[i + lag]) * out[i + lag];
    }
    // For example, output power 1/100 of the input's gives 20 dB.
    return {Db(pin) - Db(pout), ec.Filter()->GetDelayEstimate()};
}

}  // namespace

TEST(SubbandBank, PrototypeChecks)
{
    auto h = CSubbandBank::BuildPrototype(48);
    ASSERT_EQ(h.size(), 384u);
    double peak = 0, sumSq = 0, sum = 0;
    int at = 0;
    for (int i = 0; i < 384; ++i) {
        if (std::fabs(h[i]) > peak) {
            peak = std::fabs(h[i]);
            at = i;
        }
        sumSq += double(h[i]) * h[i];
        sum += h[i];
    }
    // The scaling makes the largest tap equal to the sum of squared taps.
    EXPECT_NEAR(peak, sumSq, 1e-7);
    EXPECT_NEAR(peak, 0.021787, 1e-5);
    EXPECT_NEAR(sum, 1.02263, 1e-4);
    EXPECT_EQ(at, 303);
}

TEST(SubbandBank, AnalysisThenSynthesisReproducesTheInputDelayed)
{
    // Each bank keeps its own history, so analysis and synthesis need separate objects.
    CSubbandBank analysis(48, 32), synthesis(48, 32);
    const std::size_t n = 32 * 500;
    std::vector<float> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(0.5 * std::sin(2 * kPi * 1234.5 * i / 16000.0) +
                                  0.2 * std::sin(2 * kPi * 5100.0 * i / 16000.0));
    std::vector<CSubbandBank::Complex> bands(48);
    for (std::size_t i = 0; i < n; i += 32) {
        analysis.Analyse(&x[i], bands.data());
        synthesis.Synthesise(bands.data(), &y[i]);
    }
    double err = 0, sig = 0;
    // Starting at sample 2000 leaves out the frames where the banks are still filling.
    for (std::size_t i = 2000; i < n; ++i) {
        err += (y[i] - x[i - 353]) * (y[i] - x[i - 353]);
        sig += double(x[i - 353]) * x[i - 353];
    }
    // The error must be at least 50 dB below the delayed input.
    EXPECT_GT(10 * std::log10(sig / err), 50.0);
}

TEST(SubbandEchoFilter, DimensionsAndSilentFarEnd)
{
    CSubbandEchoFilter f(1.6, 32, 2048);
    EXPECT_EQ(f.Bands(), 48);
    EXPECT_EQ(f.Stages(), 64);
    EXPECT_NEAR(f.Lambda(), 0.996004, 1e-6);
    std::vector<float> far(32, 0.0f), near(32), out(32);
    // A block of 31 samples is refused.
    EXPECT_FALSE(f.Process(far.data(), near.data(), out.data(), 31, true));
    // With nothing from the far side the near signal passes (delayed by the bank).
    const std::size_t n = 32 * 300;
    std::vector<float> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(0.3 * std::sin(2 * kPi * 700.0 * i / 16000.0));
    // The far input stays all zeros for every block.
    for (std::size_t i = 0; i < n; i += 32)
        ASSERT_TRUE(f.Process(far.data(), &x[i], &y[i], 32, true));
    double pin = 0, pout = 0;
    // Only the second half is measured, after the bank has filled.
    for (std::size_t i = n / 2; i < n; ++i) {
        pin += double(x[i]) * x[i];
        pout += double(y[i]) * y[i];
    }
    EXPECT_NEAR(Db(pout) - Db(pin), 0.0, 1.0);
}

TEST(EchoCanceller, InitChecks)
{
    CEchoCanceller ec;
    EXPECT_FALSE(ec.Init(44100, 2.0f, 128));
    EXPECT_FALSE(ec.Init(16000, 0.25f, 128));
    EXPECT_FALSE(ec.Init(16000, 2.03f, 128));
    ASSERT_TRUE(ec.Init(16000, 2.0f, 128));
    EXPECT_EQ(ec.BlockSamples(), 32);
    EXPECT_EQ(ec.FilterLength(), 2048);
    EXPECT_EQ(ec.DelayLineLength(), 1024);
    EXPECT_EQ(ec.HoldOffLength(), 15000);
    ASSERT_TRUE(ec.Init(16000, 2.0f, 1000));
    EXPECT_EQ(ec.FilterLength(), 4096);  // tail limited to 256 ms
    std::vector<short> a(32);
    // Blocks must be exactly BlockSamples() long; 31 is refused.
    EXPECT_FALSE(ec.ProcessBlock(a.data(), a.data(), a.data(), 31));
}

TEST(EchoCanceller, DelayTrackerRules)
{
    struct Case {
        int estimate;
        int drop;
        int extra;
    };
    // Estimates count 2 ms stages. For example, 15 stages are 30 ms, and 18 ms more far delay at
    // 16 kHz is 18 × 16 = 288 samples.
    const Case cases[] = {
        {1, -1, 0},    // 2 ms: drop a far frame
        {25, 1, 0},    // 50 ms: drop a near frame
        {15, 0, 288},  // 30 ms: 18 ms more far delay
        {8, 0, 0},     // 16 ms: fine as it is
        {-1, 0, 0},
    };
    for (const auto& c : cases) {
        CEchoCanceller ec;
        ASSERT_TRUE(ec.Init(16000, 2.0f, 128));
        ec.TrackDelay(c.estimate);
        EXPECT_EQ(ec.DropRequest(), c.drop) << c.estimate;
        EXPECT_EQ(ec.ExtraDelay(), c.extra) << c.estimate;
        // The estimate is only recorded when it led to a drop or extra delay; otherwise
        // LastEstimate stays -1.
        EXPECT_EQ(ec.LastEstimate(), c.estimate >= 0 && (c.drop != 0 || c.extra != 0) ? c.estimate : -1);
    }
}

TEST(EchoCanceller, CancelsWhiteNoiseThroughARoom)
{
    const std::size_t n = 16000 * 12;
    auto far = WhiteNoise(n, FromDbfs(-20.0), 31);
    // The room's 160-sample delay is 10 ms, and its 1200-sample tail is 75 ms.
    auto near = Convolve(far, RoomResponse(160, 1200, 0.5, 4));
    auto run = RunCanceller(far, near);
    EXPECT_GE(run.erleDb, 20.0);
    // 10 ms of room delay plus the direct path's spread: five to seven 2 ms stages.
    EXPECT_GE(run.estimate, 5);
    EXPECT_LE(run.estimate, 7);
}

TEST(EchoCanceller, CancelsSpeechThroughARoom)
{
    auto speech = SpeechFixture(
        "The quick brown fox jumps over the lazy dog. A conference needs clear sound, "
        "so the echo of the loudspeaker must not come back to the people who speak. "
        "Every member hears the others without hearing himself.");
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng is not available";
    std::vector<short> far;
    // The phrase is repeated until it fills 12 s, then cut to exactly that length.
    while (far.size() < 16000 * 12)
        far.insert(far.end(), speech.begin(), speech.end());
    far.resize(16000 * 12);
    auto near = Convolve(far, RoomResponse(160, 1200, 0.5, 4));
    auto run = RunCanceller(far, near);
    EXPECT_GE(run.erleDb, 20.0);
    EXPECT_GE(run.estimate, 5);
    EXPECT_LE(run.estimate, 7);
}

TEST(EchoCanceller, KeepsTheNearTalkerWhileCancellingTheEcho)
{
    // Echo of far noise all along; from 8 s on the near talker speaks as well.
    const std::size_t n = 16000 * 11;
    auto far = WhiteNoise(n, FromDbfs(-20.0), 41);
    auto echo = Convolve(far, RoomResponse(160, 1200, 0.5, 9));
    auto talker = Voiced(n, FromDbfs(-26.0), 180.0);
    std::vector<short> near(n);
    for (std::size_t i = 0; i < n; ++i)
        near[i] = static_cast<short>(echo[i] + (i >= 16000 * 8 ? talker[i] : 0));
    CEchoCanceller ec;
    ASSERT_TRUE(ec.Init(16000, 2.0f, 128));
    std::vector<short> out(n);
    for (std::size_t i = 0; i < n; i += 32)
        ASSERT_TRUE(ec.ProcessBlock(&far[i], &near[i], &out[i], 32));
    // Measuring from 9 s, a second after the talker starts, gives the canceller time to settle on
    // double talk.
    const std::size_t from = 16000 * 9, lag = 353;
    // This compares the output, read 353 samples later, with the talker alone over the same span.
    // Losing more than 6 dB of the talker, or ending more than 1 dB above it, fails the test.
    double change = Dbfs(&out[from + lag], n - from - lag) - Dbfs(&talker[from], n - from - lag);
    EXPECT_GT(change, -6.0);
    EXPECT_LT(change, 1.0);
}
