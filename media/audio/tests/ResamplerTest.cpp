/*
 * Tests CResampler on the rates the engine uses: reduction of the ratio to up and down factors,
 * filter length by quality setting, refusal of input that is not a whole number of down blocks,
 * exact pass-through of every third sample when upsampling, stop-band rejection, clipping of
 * overshoot, and streaming in blocks giving the same output as one call. Output length is always
 * input times up divided by down.
 */
#include "media/audio/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The sine is sampled at `rate` and rounded to the nearest integer; the amplitude must stay within
// 16-bit range.
std::vector<short> Tone(double freq, double rate, std::size_t n, double amplitude)
{
    std::vector<short> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<short>(std::lrint(amplitude * std::sin(2 * kPi * freq * i / rate)));
    return v;
}

double Rms(const short* x, std::size_t n)
{
    double s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += double(x[i]) * x[i];
    // n must be nonzero.
    return std::sqrt(s / n);
}

}  // namespace

TEST(Resampler, FactorsAndLengthsOfTheEngineRates)
{
    struct Case {
        double ratio;
        std::uint32_t up, down;
        int half;
    };
    const Case cases[] = {
        {16000.0 / 48000.0, 1, 3, 32},
        {48000.0 / 16000.0, 3, 1, 32},
        {12800.0 / 16000.0, 4, 5, 32},
        {1.0, 1, 1, 32},
        {-2.0, 1, 1, 32},  // nonsense ratio falls back to 1
    };
    for (const auto& c : cases) {
        CResampler r(c.ratio, 1);
        EXPECT_EQ(r.UpFactor(), c.up) << c.ratio;
        EXPECT_EQ(r.DownFactor(), c.down) << c.ratio;
        EXPECT_EQ(r.HalfLength(), c.half) << c.ratio;
        // Phase 0 has 2H+1 taps and the other phases 2H, so 32 gives 65 and 64.
        EXPECT_EQ(r.Phase(0).size(), 2u * c.half + 1);
        if (c.up > 1) {
            EXPECT_EQ(r.Phase(1).size(), 2u * c.half);
        }
    }
    // The second argument selects the filter length: 0 gives 64, 1 gives 32 and 2 gives 24 taps on
    // each side.
    EXPECT_EQ(CResampler(1.0 / 3.0, 0).HalfLength(), 64);
    EXPECT_EQ(CResampler(1.0 / 3.0, 2).HalfLength(), 24);
}

TEST(Resampler, DownByThreeCountsAndRefusesPartialInput)
{
    CResampler r(16000.0 / 48000.0, 1);
    std::vector<short> in(960, 1000), out(320, 7);
    // 959 is not a multiple of the down factor 3, so the call returns 0.
    EXPECT_EQ(r.do_resample(in.data(), 959, out.data(), 320), 0);
    EXPECT_EQ(out[0], 7);  // nothing written
    EXPECT_EQ(r.do_resample(in.data(), 960, out.data(), 320), 320);
    // The history survived the refused call untouched: a constant settles to itself.
    EXPECT_EQ(r.do_resample(in.data(), 960, out.data(), 320), 320);
    for (short s : out)
        EXPECT_NEAR(s, 1000, 1);
}

TEST(Resampler, UpByThreeKeepsEveryThirdSampleExactly)
{
    CResampler r(3.0, 1);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<short> in(16000), out(48000);
    for (auto& s : in)
        s = static_cast<short>(d(rng));
    // Fed in 20 ms blocks, as the devices do.
    for (std::size_t b = 0; b < in.size(); b += 320)
        ASSERT_EQ(r.do_resample(&in[b], 320, &out[3 * b], 960), 960);
    const int h = r.HalfLength();
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The upsampler's phase 0 reproduces input sample i - H at output 3i; before H samples of
        // history exist the output is 0.
        short expected = i >= static_cast<std::size_t>(h) ? in[i - h] : 0;
        ASSERT_EQ(out[3 * i], expected) << i;
    }
}

TEST(Resampler, StopBandToneVanishesAndPassBandSurvives)
{
    // 48 kHz -> 16 kHz: 12 kHz would alias to 4 kHz; 1 kHz must pass at unity.
    struct Case {
        double freq;
        double minRms, maxRms;
    };
    // A 1 kHz tone of amplitude 32767 has an RMS of about 23170, so the band 23000 to 23400 allows
    // for passband ripple. The 12 kHz tone must fall below an RMS of 4.
    const Case cases[] = {{12000.0, 0.0, 4.0}, {1000.0, 23000.0, 23400.0}};
    for (const auto& c : cases) {
        CResampler r(1.0 / 3.0, 1);
        auto in = Tone(c.freq, 48000.0, 48000, 32767.0);
        std::vector<short> out(16000);
        ASSERT_EQ(r.do_resample(in.data(), 48000, out.data(), 16000), 16000);
        // The first 1000 output samples are skipped so that the filter's start-up transient is not
        // measured.
        double rms = Rms(&out[1000], 15000);
        EXPECT_GE(rms, c.minRms) << c.freq;
        EXPECT_LE(rms, c.maxRms) << c.freq;
    }
}

TEST(Resampler, FullScaleSquareWaveStaysInRange)
{
    // Gibbs overshoot of a full-scale square wave must clip, not wrap.
    for (double ratio : {1.0 / 3.0, 3.0, 0.8}) {
        CResampler r(ratio, 1);
        std::vector<short> in(4800);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = (i / 15) % 2 ? 32767 : -32768;
        // For 0.8 (4/5) this gives 4800 * 4 / 5 = 3840 samples.
        int outN = static_cast<int>(in.size() * r.UpFactor() / r.DownFactor());
        std::vector<short> out(outN);
        ASSERT_EQ(r.do_resample(in.data(), in.size(), out.data(), outN), outN);
        short mx = *std::max_element(out.begin(), out.end());
        short mn = *std::min_element(out.begin(), out.end());
        EXPECT_EQ(mx, 32767) << ratio;
        EXPECT_EQ(mn, -32768) << ratio;
    }
}

TEST(Resampler, GeneralRatioStreamsInBlocksLikeOneCall)
{
    // 0.8 reduces to 4/5, so each 320-sample block yields exactly 256 samples.
    CResampler whole(0.8, 1), blocks(0.8, 1);
    auto in = Tone(440.0, 16000.0, 3200, 12000.0);
    std::vector<short> a(2560), b(2560);
    ASSERT_EQ(whole.do_resample(in.data(), 3200, a.data(), 2560), 2560);
    for (int f = 0; f < 10; ++f)
        ASSERT_EQ(blocks.do_resample(&in[320 * f], 320, &b[256 * f], 256), 256);
    EXPECT_EQ(a, b);
    // A delayed copy of the tone at 12.8 kHz.
    double err = 0, sig = 0;
    for (int i = 200; i < 2560; ++i) {
        // The filter delays by H = 32 input samples = 25.6 output samples.
        double t = (i - 25.6) / 12800.0;
        double e = 12000.0 * std::sin(2 * kPi * 440.0 * t);
        err += (a[i] - e) * (a[i] - e);
        sig += e * e;
    }
    // The error must be at least 50 dB below the signal, from output sample 200 on.
    EXPECT_GT(10 * std::log10(sig / err), 50.0);
}
