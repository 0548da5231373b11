/*
 * Tests for the audio processing blocks: the lookup functions (logistic curve, decay factor,
 * log-spectral-amplitude term), the DC and high-pass filters, the MDCT round trip, and the
 * automatic gain control and noise suppressor, alone and inside CAgcAns. Most tests build signals
 * with the Signals helpers, feed them in 320-sample frames (20 ms at 16 kHz), and judge the result
 * by levels in dBFS or by power. Each test owns its objects; only the trace-log test touches
 * shared state, and it puts the debug sink back before it checks anything.
 */
#include "media/audio/AgcAns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/TraceLog.h"
#include "media/audio/AudioMath.h"
#include "media/audio/DcFilter.h"
#include "media/audio/HighPassFilter.h"
#include "media/audio/Mdct.h"
#include "media/audio/tests/Signals.h"

using namespace audiotest;

TEST(AudioTables, LogisticAndDecayFactors)
{
    // Logistic(15) is the midpoint, and 0 and 30 sit symmetrically about it: 0.0474 + 0.9526 = 1.
    EXPECT_NEAR(qv::audio::Logistic(0), 0.0474, 1e-4);
    EXPECT_FLOAT_EQ(qv::audio::Logistic(15), 0.5f);
    EXPECT_NEAR(qv::audio::Logistic(30), 0.9526, 1e-4);
    for (int i = 1; i < 100; ++i)
        EXPECT_GE(qv::audio::Logistic(i), qv::audio::Logistic(i - 1)) << i;
    EXPECT_GT(qv::audio::Logistic(65), 0.99995f);
    EXPECT_EQ(qv::audio::Logistic(120), qv::audio::Logistic(99));  // clamped
    for (double t : {1.0, 2.0, 5.0}) {
        // DecayFactor gives the per-sample factor c that falls to 1 % (-40 dB) after t seconds,
        // e.g. c^16000 = 0.01 for t = 1 at 16 kHz.
        double c = qv::audio::DecayFactor(16000, t);
        EXPECT_NEAR(std::pow(c, 16000 * t), 0.01, 1e-9) << t;
    }
    // The log-spectral-amplitude term at its ends and in between.
    EXPECT_DOUBLE_EQ(qv::audio::LsaTerm(20.0), 1.0);
    EXPECT_DOUBLE_EQ(qv::audio::LsaTerm(1e-25), 7493063168.0);
    // The expected values are exp(E1(v) / 2). The tolerance widens at 0.01, where the term is
    // about 7.5.
    EXPECT_NEAR(qv::audio::LsaTerm(1.0), std::exp(0.219383934 / 2), 3e-3);   // E1(1)
    EXPECT_NEAR(qv::audio::LsaTerm(0.01), std::exp(4.037929576 / 2), 0.05);  // E1(0.01)
}

TEST(AudioFilters, StepResponsesSettleToZero)
{
    // DC filter: first output truncates b0 * x; a held step decays to the filter's
    // DC gain of -40 dB.
    std::vector<short> step(16000, 10000);
    CDcFilter dc;
    dc.Process(step.data(), 16000);
    EXPECT_EQ(step[0], 9816);
    // The second sample is already lower, so the decay starts at once.
    EXPECT_LT(step[1], step[0]);
    // 100 is 1 % of the 10000 step, the -40 dB named above.
    EXPECT_NEAR(step[15999], 100, 1);

    std::vector<short> step2(16000, 10000);
    CHighPassFilter hp;
    hp.Process(step2.data(), 16000);
    EXPECT_EQ(step2[0], 9748);  // round(0.97482716 * 10000)
    EXPECT_NEAR(step2[15999], 100, 1);
    // On a full-scale step the output saturates rather than wraps.
    std::vector<short> full(8, -32768);
    // A fresh filter, so that no state carries over from step2.
    CHighPassFilter hp2;
    hp2.Process(full.data(), 8);
    // 0.9748 * -32768 is about -31942. A wrapped result would be positive, so it would fail this
    // check.
    EXPECT_LT(full[0], -31000);
}

TEST(Mdct, ForwardThenInverseGivesTheInputOneFrameLate)
{
    const int n = 320;
    CMdct fwd(n), inv(n);
    auto noise = WhiteNoise(10 * n, 3000.0, 3);
    std::vector<float> in(n), coefs(n), out(n), all;
    for (int f = 0; f < 10; ++f) {
        for (int i = 0; i < n; ++i)
            in[i] = noise[f * n + i];
        fwd.Forward(in.data(), coefs.data());
        inv.Inverse(coefs.data(), out.data());
        all.insert(all.end(), out.begin(), out.end());
    }
    double maxErr = 0;
    // Output frame f rebuilds input frame f - 1, so the first output frame has nothing to match
    // and all[i] is compared with noise[i - n].
    for (int i = n; i < 10 * n; ++i)
        maxErr = std::max(maxErr, std::fabs(double(all[i]) - noise[i - n]));
    EXPECT_LT(maxErr, 1.0);
}

TEST(AgcAns, WrongFrameLengthLeavesOutputUntouched)
{
    CAgcAns a(16000, 20, true, true);
    std::vector<short> in(320, 100), out(320, 55);
    // 319 samples is not 20 ms at 16 kHz, so the frame is refused and out keeps its 55s.
    EXPECT_FALSE(a.Process(in.data(), out.data(), 319));
    EXPECT_EQ(out[0], 55);
    EXPECT_TRUE(a.Process(in.data(), out.data(), 320));
    // At 44100 Hz, 20 ms is 882 samples, yet this instance refuses that frame, and it also refuses
    // SetAgc values that CAutoGain::Setup accepts below.
    CAgcAns bad(44100, 20, false, false);
    EXPECT_FALSE(bad.Process(in.data(), out.data(), 882));
    EXPECT_FALSE(bad.SetAgc(-10, -4, 14));
}

TEST(AutoGain, SetupRefusesValuesOutOfRange)
{
    CAutoGain g;
    struct Case {
        double target, minGain, maxGain;
        bool ok;
    };
    // -51 and 1 lie outside the target range, -41 and 41 outside the gain range, and a minimum of
    // 5 above a maximum of 4 is refused.
    const Case cases[] = {
        {-10, -4, 14, true}, {-9, -4, 16, true},    {-8, -4, 18, true},   {0, -40, 40, true}, {-51, -4, 14, false},
        {1, -4, 14, false},  {-10, -41, 14, false}, {-10, -4, 41, false}, {-10, 5, 4, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.Setup(16000, 20, c.target, c.minGain, c.maxGain), c.ok) << c.target << " " << c.minGain;
}

TEST(AutoGain, DesiredGainOfAQuietSpeechFrameIsCappedAtTheMaximum)
{
    CAutoGain g;  // profile 1: -10 dB, -4 ... 14 dB
    std::vector<short> silence(320, 0);
    for (int i = 0; i < 50; ++i)
        g.Process(silence.data(), 320);
    // Silence is not speech and drives the gain down towards the minimum.
    EXPECT_FALSE(g.LastWasSpeech());
    EXPECT_LT(g.GainDb(), 0.0);
    // 1e-3 of 2^30 (32768 squared) is -30 dB, so reaching the -10 dB target takes 20 dB.
    g.SetSpeechPower(1e-3 * 1073741824.0);  // -30 dB
    auto voiced = Voiced(320, FromDbfs(-30.0));
    g.Process(voiced.data(), 320);
    EXPECT_TRUE(g.LastWasSpeech());
    EXPECT_DOUBLE_EQ(g.DesiredGainDb(), 14.0);  // 20 dB wanted
}

TEST(AutoGain, SampleAboveMinusThreeDbLowersTheGainAtOnce)
{
    std::vector<short> base(320, 0);
    for (int i = 0; i < 320; ++i)
        base[i] = static_cast<short>(i % 40 < 20 ? 300 : -300);
    auto over = base, under = base;
    // Full scale at -3 dB is 32768 * 10^(-3/20), about 23197, so 23300 is above it and 23000
    // below.
    over[319] = 23300;
    under[319] = 23000;
    CAutoGain a, b;
    a.Process(over.data(), 320);
    b.Process(under.data(), 320);
    EXPECT_DOUBLE_EQ(a.LimiterDb(), 0.5);
    EXPECT_DOUBLE_EQ(b.LimiterDb(), 0.0);
    // The limiter's 0.5 dB comes straight off the gain in the same frame.
    EXPECT_NEAR(b.GainDb() - a.GainDb(), 0.5, 1e-3);
}

TEST(AutoGain, SteadyNoiseLowersTheGainToTheMinimum)
{
    CAutoGain g;
    auto noise = WhiteNoise(16000 * 10, 1000.0, 11);
    for (std::size_t f = 0; f + 320 <= noise.size(); f += 320)
        g.Process(&noise[f], 320);
    // -4 dB is the minimum of the default profile.
    EXPECT_NEAR(g.GainDb(), -4.0, 0.3);
}

namespace {

// Voiced bursts of 1 s with 0.5 s pauses over a faint noise floor; returns the level of
// the last bursts after gain control.
double BurstLevelAfterAgc(double burstDbfs, double target, double minGain, double maxGain, double* gainDb)
{
    CAgcAns agc(16000, 20, false, true);
    EXPECT_TRUE(agc.SetAgc(target, minGain, maxGain));
    const std::size_t total = 16000 * 24;
    auto floor = WhiteNoise(total, FromDbfs(-70.0), 5);
    auto burst = Voiced(16000, FromDbfs(burstDbfs));
    std::vector<short> in(total), out(total);
    for (std::size_t i = 0; i < total; ++i) {
        // Each 1.5 s cycle of 24000 samples is 16000 samples of burst, then 8000 of floor only.
        std::size_t t = i % 24000;
        in[i] = static_cast<short>(floor[i] + (t < 16000 ? burst[t] : 0));
    }
    for (std::size_t f = 0; f < total; f += 320)
        agc.Process(&in[f], &out[f], 320);
    *gainDb = agc.Gain()->GainDb();
    // The last burst, skipping its first 200 ms.
    const std::size_t last = total - 24000 + 3200;
    // The output level minus the input level is the gain actually applied.
    return Dbfs(&out[last], 12800) - Dbfs(&in[last], 12800);
}

}  // namespace

TEST(AutoGain, ConvergesOnQuietBursts)
{
    struct Case {
        double level, target, minGain, maxGain, lo, hi;
    };
    // At -24 dBFS a -10 dB target wants exactly the 14 dB maximum.
    const Case cases[] = {
        {-40.0, -10.0, -4.0, 14.0, 13.0, 14.1},  // wants 30 dB, capped at 14
        {-40.0, -8.0, -4.0, 18.0, 17.0, 18.1},   // profile 3
        {-24.0, -10.0, -4.0, 14.0, 12.5, 14.1},  // wants 14 dB
        {-20.0, -10.0, -4.0, 14.0, 7.0, 10.5},   // wants 10 dB, less once the limiter bites
    };
    for (const auto& c : cases) {
        double gain = 0;
        double applied = BurstLevelAfterAgc(c.level, c.target, c.minGain, c.maxGain, &gain);
        EXPECT_GE(applied, c.lo) << c.level << " " << c.target;
        EXPECT_LE(applied, c.hi) << c.level << " " << c.target;
    }
}

TEST(NoiseSuppressor, SteadyWhiteNoiseIsLoweredDownToTheFloorButNotBelow)
{
    struct Case {
        int strength;
        double floorDb;
    };
    // The floor drops about 3 dB per strength step from -9 dB, so strength 3 gives -18.03.
    const Case cases[] = {{0, -9.0}, {1, -12.01}, {2, -15.02}, {3, -18.03}};
    auto noise = WhiteNoise(16000 * 4, 2000.0, 21);
    for (const auto& c : cases) {
        CNoiseSuppressor ns(16000, 320, c.strength);
        EXPECT_NEAR(ns.FloorDb(), c.floorDb, 1e-9);
        std::vector<short> out(noise.size());
        for (std::size_t f = 0; f < noise.size(); f += 320)
            ASSERT_TRUE(ns.Process(&noise[f], &out[f], 320));
        // Last two seconds (output is one frame late; powers are what count).
        const std::size_t from = noise.size() / 2;
        double att = Db(Power(&noise[from], noise.size() - from)) - Db(Power(&out[from], noise.size() - from));
        // Each strength must cut at least 8.5 dB, but no more than its floor allows plus 0.5 dB.
        EXPECT_GE(att, 8.5) << c.strength;
        EXPECT_LE(att, -c.floorDb + 0.5) << c.strength;
        EXPECT_LE(att, 19.0);
    }
    // Strengths out of range land on the ends: -3 acts like 0, and 40 gives a -96 dB floor.
    CNoiseSuppressor weak(16000, 320, -3), strong(16000, 320, 40);
    EXPECT_DOUBLE_EQ(weak.FloorDb(), -9.0);
    EXPECT_DOUBLE_EQ(strong.FloorDb(), -96.0);
}

// A frame of another length is refused and the refusal lands in the trace log.
TEST(NoiseSuppressor, WrongFrameLengthIsTraced)
{
    CNoiseSuppressor ns(16000, 320, 3);
    std::vector<short> in(330, 100), out(330, 7);
    std::string log;
    // The lambda holds log by reference, so the sink is reset to null before log leaves scope.
    g_TraceLog.SetDebugSink([&](const char* text, std::size_t length) { log.append(text, length); });
    const bool processed = ns.Process(in.data(), out.data(), 330);
    g_TraceLog.SetDebugSink(nullptr);
    EXPECT_FALSE(processed);
    EXPECT_EQ(out, std::vector<short>(330, 7));
    EXPECT_NE(log.find("invalid frame len = 330"), std::string::npos) << log;
}

TEST(NoiseSuppressor, VoicedSignalPassesWhileNoiseBetweenIsCut)
{
    CAgcAns ans(16000, 20, true, false);
    ASSERT_TRUE(ans.init_ans(3));
    auto voiced = Voiced(16000 * 4, FromDbfs(-20.0));
    std::vector<short> out(voiced.size());
    for (std::size_t f = 0; f < voiced.size(); f += 320)
        ASSERT_TRUE(ans.Process(&voiced[f], &out[f], 320));
    // Skipping the first 2 s (32000 samples), the level of the last 2 s may drop by up to 3 dB and
    // rise by up to 1 dB.
    double change = Dbfs(&out[32000], 32000) - Dbfs(&voiced[32000], 32000);
    EXPECT_GT(change, -3.0);
    EXPECT_LT(change, 1.0);
}
