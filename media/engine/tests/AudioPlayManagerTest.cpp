// The received members' buffers and the mix that is played.

#include "media/engine/AudioPlayManager.h"

#include <gtest/gtest.h>

#include "media/engine/tests/EngineTestKit.h"

using namespace enginetest;

namespace {

// Gives each member `frames` raw frames of its value and returns the first mixed frame
// that holds sound (after the buffers' start-up).
std::vector<short> MixOf(CAudioPlayManager& pm, const std::vector<std::pair<WORD, short>>& members, int frames = 6)
{
    for (WORD seq = 1; seq <= frames; ++seq)
        for (const auto& m : members) {
            RawFrame f(m.first, seq, m.second);
            pm.InsertPacket(&f.frame);
        }
    std::vector<short> out(320, 1);
    pm.Mix(out.data(), 640);
    return out;
}

}  // namespace

TEST(AudioPlayManager, MixSaturates)
{
    const struct {
        std::vector<short> values;
        short mixed;
    } cases[] = {
        {{1000}, 1000},
        {{-32768}, -32768},  // one member is copied as it is
        {{1000, 2000, -500}, 2500},
        {{20000, 20000}, 32767},
        {{32767, 1}, 32767},
        {{-20000, -20000}, -32767},
        {{-32768, 0}, -32767},
        {{20000, 20000, -10000}, 22767},  // held at each step, in member order
        {{-10000, 20000, 20000}, 30000},
    };
    for (const auto& c : cases) {
        CAudioPlayManager pm;
        pm.SetFormat(16000);
        std::vector<std::pair<WORD, short>> members;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            members.emplace_back(static_cast<WORD>(10 + i), c.values[i]);
            ASSERT_EQ(pm.AddSource(static_cast<WORD>(10 + i)), 1);
        }
        const std::vector<short> out = MixOf(pm, members);
        for (short s : out)
            ASSERT_EQ(s, c.mixed) << ::testing::PrintToString(c.values);
    }
}

TEST(AudioPlayManager, MixWithoutMembersIsSilence)
{
    CAudioPlayManager pm;
    pm.SetFormat(16000);
    std::vector<short> out(320, 77);
    EXPECT_EQ(pm.Mix(out.data(), 640), 640u);
    for (short s : out)
        ASSERT_EQ(s, 0);
    EXPECT_EQ(pm.Mix(nullptr, 640), 0u);
}

TEST(AudioPlayManager, Members)
{
    CAudioPlayManager pm;
    EXPECT_EQ(pm.AddSource(3), 0);  // not started before a format is set
    EXPECT_EQ(pm.SetFormat(44100), 1);
    EXPECT_EQ(pm.Format().nSamplesPerSec, 16000u);  // kept
    EXPECT_EQ(pm.AddSource(3), 1);
    EXPECT_EQ(pm.AddSource(3), 0);
    EXPECT_TRUE(pm.HasSource(3));
    EXPECT_FALSE(pm.HasSource(4));

    RawFrame known(3, 1, 100), unknown(4, 1, 100);
    EXPECT_EQ(pm.InsertPacket(&known.frame), 1);
    EXPECT_EQ(pm.InsertPacket(&unknown.frame), 0);
    known.frame.sourceId = 0x10003;  // not a media id
    EXPECT_EQ(pm.InsertPacket(&known.frame), 0);
    EXPECT_EQ(pm.InsertPacket(nullptr), 0);

    EXPECT_EQ(pm.GetVolume(3), 80);
    EXPECT_EQ(pm.SetVolume(3, 40), 1);
    EXPECT_EQ(pm.GetVolume(3), 40);
    EXPECT_EQ(pm.SetVolume(4, 40), 0);
    EXPECT_EQ(pm.GetVolume(4), 0);
    EXPECT_EQ(pm.GetLevel(3), 0);
    EXPECT_EQ(pm.GetLevel(4), 0);
    BYTE block[32];
    EXPECT_EQ(pm.GetStats(4, block), 0);

    EXPECT_EQ(pm.RemoveSource(3), 1);
    EXPECT_EQ(pm.RemoveSource(3), 0);
    EXPECT_TRUE(pm.Empty());
}

TEST(AudioPlayManager, FormatRates)
{
    const struct {
        DWORD rate;
        DWORD kept;
        DWORD bytesPerSecond;
    } cases[] = {
        {8000, 8000, 16000}, {16000, 16000, 32000}, {22050, 22050, 44100}, {48000, 16000, 32000}, {0, 16000, 32000}};
    for (const auto& c : cases) {
        CAudioPlayManager pm;
        EXPECT_EQ(pm.SetFormat(c.rate), 1);
        EXPECT_EQ(pm.Format().nSamplesPerSec, c.kept) << c.rate;
        EXPECT_EQ(pm.Format().nAvgBytesPerSec, c.bytesPerSecond) << c.rate;
        EXPECT_EQ(pm.AddSource(1), 1) << c.rate;
    }
}
