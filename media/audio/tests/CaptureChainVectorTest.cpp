// The heaviest loops of the capture chain have a second build for the processor's vector
// unit; the chain must give the same samples whichever runs.

#include <gtest/gtest.h>

#include <vector>

#include "media/audio/AudioMath.h"
#include "media/audio/tests/CaptureChain.h"
#include "media/audio/tests/Signals.h"

namespace {

using namespace audiotest;

std::vector<short> RunChain(const std::vector<short>& far, const std::vector<short>& near)
{
    CaptureChain chain;
    std::vector<short> out(near.size());
    for (std::size_t at = 0; at + kChainFrame <= near.size(); at += kChainFrame)
        chain.Frame(&far[at], &near[at], &out[at]);
    return out;
}

TEST(CaptureChainVectors, SameSamplesWithAndWithoutTheVectorBuilds)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no vector build on this processor: only the plain loops run";
    // Six seconds: a voice at the far end, its echo 10 ms later at half level plus room
    // noise at the near end, and a near talker over it from the third second on.
    const std::size_t n = 6 * kChainRate;
    const std::vector<short> far = Voiced(n, 3000.0, 140.0);
    const std::vector<short> noise = WhiteNoise(n, 100.0, 7);
    const std::vector<short> talker = Voiced(n, 2500.0, 210.0);
    std::vector<short> near(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int echo = i >= 160 ? far[i - 160] / 2 : 0;
        const int own = i >= 3 * kChainRate ? talker[i] : 0;
        near[i] = static_cast<short>(std::clamp(echo + own + noise[i], -32768, 32767));
    }

    qv::audio::g_allowAvx2 = false;
    const std::vector<short> plain = RunChain(far, near);
    qv::audio::g_allowAvx2 = true;
    ASSERT_TRUE(qv::audio::HasAvx2());
    const std::vector<short> vector = RunChain(far, near);

    std::size_t differing = 0, first = n;
    for (std::size_t i = 0; i < n; ++i)
        if (plain[i] != vector[i]) {
            ++differing;
            first = std::min(first, i);
        }
    EXPECT_EQ(differing, 0u) << "first at sample " << first << " (frame " << first / kChainFrame << ")";
    EXPECT_GT(Power(plain.data() + n / 2, n / 2), 0.0) << "the chain passes the near talker";
}

}  // namespace
