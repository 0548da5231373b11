#include "media/audio/VoiceDetector.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/audio/tests/Signals.h"
#include "media/audio/tests/Speech.h"

using namespace audiotest;

namespace {

std::vector<int> Flags(CVoiceDetector& vad, const std::vector<short>& x)
{
    std::vector<int> f;
    for (std::size_t i = 0; i + 320 <= x.size(); i += 320)
        f.push_back(vad.Detect(&x[i], 320));
    return f;
}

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
        EXPECT_EQ(a.Detect(&x[i], 320), b.Detect(&x[i], 320));
    }
    EXPECT_EQ(a.Detect(nullptr, 320), -1);
}

TEST(VoiceDetector, SilenceIsNotSpeech)
{
    CVoiceDetector vad;
    std::vector<short> silence(16000 * 2, 0);
    auto f = Flags(vad, silence);
    EXPECT_EQ(Count(f, 10, f.size()), 0);
}

TEST(VoiceDetector, StationaryNoiseIsNotSpeechAfterAdaptation)
{
    for (double level : {-60.0, -45.0, -30.0, -20.0}) {
        CVoiceDetector vad;
        auto noise = WhiteNoise(16000 * 10, FromDbfs(level), 17);
        auto f = Flags(vad, noise);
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
