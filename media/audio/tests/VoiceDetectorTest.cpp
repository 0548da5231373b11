/*
 * Tests CVoiceDetector on 20 ms frames of 16 kHz audio: rejection of wrong input, silence,
 * stationary noise after adaptation, voiced sound and synthesized speech. Then it compares its
 * decisions, after a DTX hangover model, with the installed AMR-WB encoder frame by frame. Scenes
 * are built from the shared signal helpers and the optional speech fixture, and tests needing
 * speech skip when it cannot be made.
 */
#include "media/audio/VoiceDetector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <vo-amrwbenc/enc_if.h>

#include "media/audio/tests/Signals.h"
#include "media/audio/tests/Speech.h"

using namespace audiotest;

namespace {

// Cuts the signal into 320-sample frames; a trailing partial frame is dropped.
std::vector<int> Flags(CVoiceDetector& vad, const std::vector<short>& x)
{
    std::vector<int> f;
    for (std::size_t i = 0; i + 320 <= x.size(); i += 320)
        f.push_back(vad.Detect(&x[i], 320));
    return f;
}

// Counts frames flagged 1 in [from, to), clipped to the number of frames.
int Count(const std::vector<int>& f, std::size_t from, std::size_t to)
{
    int n = 0;
    for (std::size_t i = from; i < to && i < f.size(); ++i)
        n += f[i] == 1;
    return n;
}

}  // namespace

TEST(VoiceDetector, WrongLengthIsAnErrorAndLeavesTheStateAlone)
{
    CVoiceDetector a, b;
    auto x = Voiced(16000, FromDbfs(-20));
    std::vector<short> junk(160, 12345);
    for (std::size_t i = 0; i + 320 <= x.size(); i += 320) {
        EXPECT_EQ(a.Detect(junk.data(), 160), -1);
        // Interleaving rejected calls must not change the result, so `a` matches a detector that
        // never saw them.
        EXPECT_EQ(a.Detect(&x[i], 320), b.Detect(&x[i], 320));
    }
    EXPECT_EQ(a.Detect(nullptr, 320), -1);
}

TEST(VoiceDetector, SilenceIsNotSpeech)
{
    CVoiceDetector vad;
    std::vector<short> silence(16000 * 2, 0);
    auto f = Flags(vad, silence);
    // The first 10 frames are ignored while the detector starts up.
    EXPECT_EQ(Count(f, 10, f.size()), 0);
}

TEST(VoiceDetector, StationaryNoiseIsNotSpeechAfterAdaptation)
{
    // Louder white noise stays speech, as in the coder: the noise estimate has a ceiling.
    for (double level : {-60.0, -45.0, -30.0}) {
        CVoiceDetector vad;
        auto noise = WhiteNoise(16000 * 10, FromDbfs(level), 17);
        auto f = Flags(vad, noise);
        // Frames 400 to 500 are seconds 8 to 10, after the noise estimate has had time to adapt.
        EXPECT_EQ(Count(f, 400, 500), 0) << level;
    }
}

TEST(VoiceDetector, VoicedSoundAfterNoiseIsSpeech)
{
    CVoiceDetector vad;
    auto noise = WhiteNoise(16000 * 6, FromDbfs(-50.0), 19);
    auto voiced = Voiced(16000 * 2, FromDbfs(-26.0));
    std::vector<short> x = noise;
    for (std::size_t i = 0; i < voiced.size(); ++i)
        x[16000 * 3 + i] = static_cast<short>(x[16000 * 3 + i] + voiced[i]);
    auto f = Flags(vad, x);
    EXPECT_EQ(Count(f, 100, 150), 0);
    // Frames 152 to 249 allow two frames of onset, and at least 95 of those 98 must be speech.
    EXPECT_GE(Count(f, 152, 250), 95);
    EXPECT_EQ(Count(f, 270, 300), 0);  // back to noise after the hangover
}

TEST(VoiceDetector, SpokenSentenceIsSpeech)
{
    auto speech = SpeechFixture("Hello, this is a test of the voice activity detector in the conference.");
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng is not available";
    CVoiceDetector vad;
    auto noise = WhiteNoise(16000 * 3 + speech.size(), FromDbfs(-55.0), 23);
    for (std::size_t i = 0; i < speech.size(); ++i)
        noise[16000 * 3 + i] = static_cast<short>(std::clamp(noise[16000 * 3 + i] + speech[i] / 2, -32768, 32767));
    auto f = Flags(vad, noise);
    // Frames of the sentence with real energy are taken for speech.
    int loud = 0, found = 0;
    // Starts at frame 150, where the sentence begins at 3 s.
    for (std::size_t fr = 150; fr < f.size(); ++fr) {
        if (Dbfs(&noise[fr * 320], 320) > -40.0) {
            ++loud;
            found += f[fr] == 1;
        }
    }
    ASSERT_GT(loud, 20);
    EXPECT_GE(found, loud * 9 / 10);
    EXPECT_EQ(Count(f, 100, 150), 0);
}

namespace {

// What the wideband coder sends with DTX on: speech frames while its detector says speech
// and for 7 frames after, unless its last noise update is less than 30 frames old.
class DtxHangover {
public:
    // From the start state (hang 7, elapsed 32767) the first 7 non-speech frames still send
    // speech, because 32767 + hang >= 30. On the eighth frame hang is 0, so elapsed resets and
    // silence is sent. After that, a hangover ending within about 30 frames of that reset sends
    // silence.
    bool Speech(bool vad)
    {
        // The elapsed count saturates at 32767 instead of overflowing.
        m_elapsed = std::min(m_elapsed + 1, 32767);
        if (vad) {
            m_hang = 7;
            return true;
        }
        if (m_hang == 0) {
            m_elapsed = 0;
            return false;
        }
        --m_hang;
        return m_elapsed + m_hang >= 30;
    }

private:
    int m_hang = 7;
    int m_elapsed = 32767;
};

struct Agreement {
    int frames = 0;
    int same = 0;
};

// Runs the installed wideband encoder with DTX and our detector over one signal and
// counts the frames on which both send speech or both stay silent.
Agreement CompareWithCoder(const std::vector<short>& x)
{
    Agreement a;
    // When the encoder cannot start, zero frames are returned, which the caller's ASSERT_GT
    // reports.
    void* enc = E_IF_init();
    if (enc == nullptr)
        return a;
    CVoiceDetector vad;
    DtxHangover dtx;
    unsigned char out[64];
    for (std::size_t i = 0; i + 320 <= x.size(); i += 320) {
        // The final 1 turns DTX on.
        E_IF_encode(enc, 8, &x[i], out, 1);
        // The first output byte carries the frame type in bits 3 to 6.
        const bool coder = ((out[0] >> 3) & 15) <= 8;  // not SID (9) nor no data (15)
        const bool ours = dtx.Speech(vad.Detect(&x[i], 320) == 1);
        ++a.frames;
        a.same += coder == ours;
    }
    E_IF_exit(enc);
    return a;
}

std::vector<short> Concat(std::initializer_list<std::vector<short>> parts)
{
    std::vector<short> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

std::vector<short> Tone(std::size_t n, double hz, double dbfs)
{
    std::vector<short> v(n);
    // A sine's RMS is its amplitude divided by √2, so this puts the tone's RMS at `dbfs`.
    const double a = FromDbfs(dbfs) * std::sqrt(2.0);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<short>(std::lrint(a * std::sin(2 * kPi * hz * i / 16000.0)));
    return v;
}

std::vector<short> Mix(std::vector<short> noise, const std::vector<short>& speech, std::size_t at, double gain)
{
    // Adds `gain` times the speech into the copy of the noise from `at` on, clamped to 16 bits;
    // speech past the end of the noise is dropped.
    for (std::size_t i = 0; i < speech.size() && at + i < noise.size(); ++i)
        noise[at + i] = static_cast<short>(std::clamp(std::lrint(noise[at + i] + gain * speech[i]), -32768L, 32767L));
    return noise;
}

}  // namespace

TEST(VoiceDetector, AgreesWithTheWidebandCodersDtxDecisions)
{
    const std::size_t second = 16000;
    std::vector<std::pair<std::string, std::vector<short>>> scenes = {
        {"silence", std::vector<short>(4 * second, 0)},
        {"noise -60 dBFS", WhiteNoise(6 * second, FromDbfs(-60), 3)},
        {"noise -45 dBFS", WhiteNoise(6 * second, FromDbfs(-45), 4)},
        {"noise -30 dBFS", WhiteNoise(6 * second, FromDbfs(-30), 5)},
        {"noise -16 dBFS", WhiteNoise(4 * second, FromDbfs(-16), 6)},
        {"tone 500 Hz", Concat({std::vector<short>(second, 0), Tone(3 * second, 500, -30)})},
        {"tone 2 kHz", Concat({std::vector<short>(second, 0), Tone(3 * second, 2000, -40)})},
    };
    auto speech = SpeechFixture("The quick brown fox jumps over the lazy dog. Please call me back tomorrow morning.");
    if (!speech.empty()) {
        const std::size_t n = speech.size() + 4 * second;
        // The speech starts at 2 s and is followed by 2 s of tail.
        scenes.emplace_back("speech", Mix(std::vector<short>(n, 0), speech, 2 * second, 0.7));
        scenes.emplace_back("speech in -55 dBFS noise", Mix(WhiteNoise(n, FromDbfs(-55), 7), speech, 2 * second, 0.7));
        scenes.emplace_back("speech in -40 dBFS noise", Mix(WhiteNoise(n, FromDbfs(-40), 8), speech, 2 * second, 0.7));
    }
    int frames = 0, same = 0;
    for (const auto& [name, x] : scenes) {
        const Agreement a = CompareWithCoder(x);
        ASSERT_GT(a.frames, 0) << name;
        const double share = 100.0 * a.same / a.frames;
        std::printf("  %-26s %4d frames, %5.1f %% agree\n", name.c_str(), a.frames, share);
        // Each scene must agree on at least 90 % of frames, and all frames together on 96 %.
        EXPECT_GE(share, 90.0) << name;
        frames += a.frames;
        same += a.same;
    }
    const double total = 100.0 * same / frames;
    std::printf("  %-26s %4d frames, %5.1f %% agree\n", "all", frames, total);
    EXPECT_GE(total, 96.0);
}
