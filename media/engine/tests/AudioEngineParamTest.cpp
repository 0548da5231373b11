// The engine's parameters as the device dialog and the audio panel use them.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "common/testing/WaitUntil.h"
#include "media/engine/AudioEngine.h"
#include "media/engine/AudioPlayManager.h"
#include "media/engine/DevControlB.h"
#include "media/engine/tests/EngineTestKit.h"

using namespace enginetest;

namespace {

constexpr int kUntouched = -12345;

struct Engine : EngineRig {
    int Get(DWORD id, int* out) { return engine->GetParam(id, out); }
    int Read(DWORD id)
    {
        int v = kUntouched;
        EXPECT_EQ(engine->GetParam(id, &v), 1) << "id " << id;
        return v;
    }
};

}  // namespace

TEST(AudioEngineParams, StartValues)
{
    Engine e;
    const struct {
        DWORD id;
        int value;
    } cases[] = {{1, 0},  {2, 0},   {3, 0},   {4, 0},   {8, 0},   {9, 0},   {10, 0},
                 {11, 0}, {101, 0}, {103, 0}, {104, 0}, {105, 7}, {106, 0}, {107, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(e.Read(c.id), c.value) << "id " << c.id;
    // The microphone level control runs from the start although setting 4 reads 0.
    EXPECT_TRUE(e.engine->DevControl().FrontEnd().MicLevelControl());
}

TEST(AudioEngineParams, UnknownIdsReturnZeroAndLeaveTheValue)
{
    Engine e;
    for (DWORD id : {0u, 12u, 13u, 100u, 108u, 200u, 0xFFFFFFFFu}) {
        int v = kUntouched;
        EXPECT_EQ(e.engine->GetParam(id, &v), 0) << id;
        EXPECT_EQ(v, kUntouched) << id;
        EXPECT_EQ(e.engine->SetParam(id, &v), 0) << id;
        EXPECT_EQ(v, kUntouched) << id;
    }
    // Mixer lines that were never opened cannot be read either.
    for (DWORD id : {5u, 6u, 7u}) {
        int v = kUntouched;
        EXPECT_EQ(e.engine->GetParam(id, &v), 0) << id;
        EXPECT_EQ(v, kUntouched) << id;
    }
    EXPECT_EQ(e.engine->GetParam(1, nullptr), 0);
    EXPECT_EQ(e.engine->SetParam(1, nullptr), 0);
}

TEST(AudioEngineParams, WritesAndReadsBack)
{
    // In order, on one engine: a refused write leaves the value it found.
    const struct {
        DWORD id;
        int write;
        int result;  // what SetParam returns
        int read;
    } cases[] = {
        {1, 3, 1, 3},    {1, 9, 1, 9},    {1, 0, 1, 0},   {2, 1, 1, 1},   {2, 0, 1, 0},   {3, 2, 1, 2},
        {3, 3, 1, 3},    {3, 7, 1, 0},    {4, 1, 1, 1},   {4, 0, 1, 0},   {8, 1, 0, 1},   {8, 0, 0, 0},
        {10, 1, 0, 1},   {11, 1, 0, 1},   {103, 1, 1, 1}, {104, 6, 1, 6}, {104, 7, 0, 6}, {104, -1, 0, 6},
        {104, 0, 1, 0},  {105, 3, 0, 7},  {106, 1, 1, 1}, {107, 7, 1, 7}, {107, 1, 1, 1}, {107, 300, 0, 1},
        {101, 50, 0, 0}, {102, 50, 0, 0},
    };
    Engine e;
    ASSERT_EQ(e.Set(107, 6), 1);  // FEC groups need a send codec
    for (const auto& c : cases) {
        EXPECT_EQ(e.Set(c.id, c.write), c.result) << "id " << c.id << " = " << c.write;
        EXPECT_EQ(e.Read(c.id), c.read) << "id " << c.id << " = " << c.write;
    }
}

TEST(AudioEngineParams, SettingsReachTheProcessing)
{
    Engine e;
    CDevControlB& dev = e.engine->DevControl();
    e.Set(1, 2);
    EXPECT_TRUE(dev.AgcAns().NoiseSuppressionOn());
    e.Set(1, 5);  // outside 1-4: off
    EXPECT_FALSE(dev.AgcAns().NoiseSuppressionOn());
    e.Set(3, 1);
    EXPECT_TRUE(dev.AgcAns().GainControlOn());
    e.Set(3, 0);
    EXPECT_FALSE(dev.AgcAns().GainControlOn());
    e.Set(2, 1);
    EXPECT_TRUE(dev.FrontEnd().EchoCancellation());
    e.Set(4, 0);
    EXPECT_FALSE(dev.FrontEnd().MicLevelControl());
}

TEST(AudioEngineParams, LoopbackAddsAndRemovesTheLocalMember)
{
    Engine e;
    EXPECT_EQ(e.Set(9, 1), 1);
    EXPECT_TRUE(e.engine->HasSource(0));
    EXPECT_EQ(e.Set(9, 1), 0);  // already there
    EXPECT_EQ(e.Read(9), 1);
    EXPECT_EQ(e.Set(9, 0), 1);
    EXPECT_FALSE(e.engine->HasSource(0));
    EXPECT_EQ(e.Set(9, 0), 0);
    EXPECT_EQ(e.Read(9), 0);
}

TEST(AudioEngineParams, PlayedMixLevelReadsZeroFirstThenTheMix)
{
    Engine e;
    ASSERT_EQ(e.engine->AddSource(5), 1);
    EXPECT_EQ(e.Read(102), 0);  // switches the meter on
    std::vector<short> out(320);
    for (WORD seq = 1; seq <= 40; ++seq) {
        RawFrame f(5, seq, 12000);
        e.engine->InsertPacket(&f.frame);
        if (seq > 4) {
            e.engine->FillPlayFrame(out.data(), 640);
            e.clock.Advance(20);
        }
    }
    // 12,000 of a full scale of 24,575.
    EXPECT_NEAR(e.Read(102), 12000 * 100 / 24575, 1);
}

TEST(AudioEngineParams, SpeakerAndMicrophonePercentages)
{
    // (cur - min) x 100 / (max - min), to the nearest step; the range guarded.
    const struct {
        int minimum, maximum, current, percent;
    } toPercent[] = {
        {0, 65536, 0, 0},      {0, 65536, 65536, 100}, {0, 65536, 32768, 50}, {1000, 2000, 1500, 50},
        {1000, 2000, 1000, 0}, {0, 100, 33, 33},       {0, 65535, 21626, 33}, {5, 5, 5, -1},
        {10, 0, 5, -1},        {0, 100, -1, -1},       {0, 100, 101, -1},     {1000, 2000, 999, -1},
    };
    for (const auto& c : toPercent)
        EXPECT_EQ(CDevControlB::VolumeToPercent(c.current, c.minimum, c.maximum), c.percent)
            << c.minimum << ".." << c.maximum << " at " << c.current;
    for (int p = 0; p <= 100; ++p) {
        for (auto range : {std::pair{0, 65536}, std::pair{0, 100}, std::pair{1000, 2000}, std::pair{0, 255}}) {
            const int v = CDevControlB::PercentToVolume(p, range.first, range.second);
            ASSERT_GE(v, range.first);
            ASSERT_LE(v, range.second);
            ASSERT_EQ(CDevControlB::VolumeToPercent(v, range.first, range.second), p)
                << p << "% on " << range.first << ".." << range.second;
        }
    }
    EXPECT_EQ(CDevControlB::PercentToVolume(150, 0, 1000), 1000);
    EXPECT_EQ(CDevControlB::PercentToVolume(-5, 0, 1000), 0);
    EXPECT_EQ(CDevControlB::PercentToVolume(50, 7, 7), -1);
}

TEST(AudioEngineParams, VolumesAndMuteActOnTheOpenedLines)
{
    Engine e;
    e.mic.minimum = 100;
    e.mic.maximum = 1100;
    e.mic.volume = 600;
    // Off before the capture starts: its first frame would already move the line.
    e.engine->SetParam(4, std::make_unique<int>(0).get());  // the level control leaves the line alone
    ASSERT_EQ(e.engine->StartCapture(0, nullptr, nullptr), 1);
    ASSERT_EQ(e.engine->StartPlay(0), 1);
    ASSERT_TRUE(e.speaker.open);
    ASSERT_TRUE(e.mic.open);

    EXPECT_EQ(e.Read(5), 50);
    EXPECT_EQ(e.Set(5, 25), 1);
    EXPECT_EQ(e.speaker.volume, 16384);
    EXPECT_EQ(e.Read(5), 25);
    EXPECT_EQ(e.Read(6), 50);
    EXPECT_EQ(e.Set(6, 90), 1);
    EXPECT_EQ(e.mic.volume, 1000);
    EXPECT_EQ(e.Read(6), 90);
    EXPECT_EQ(e.Set(7, 1), 1);
    EXPECT_EQ(e.speaker.mute, 1);
    EXPECT_EQ(e.Read(7), 1);

    // A line with no range reads nothing and takes nothing.
    e.speaker.maximum = e.speaker.minimum;
    int v = kUntouched;
    EXPECT_EQ(e.Get(5, &v), 0);
    EXPECT_EQ(v, kUntouched);
    EXPECT_EQ(e.Set(5, 40), 0);
    e.engine->StopCapture();
    e.engine->StopPlay();
}

namespace {

// A microphone line whose volume only the engine touches; the sets it took are counted
// without ordering anything, so the engine's own locking is what keeps the capture
// thread's level control and the caller's setting 6 apart.
class CountedVolumeIn : public CVolumeIn {
public:
    explicit CountedVolumeIn(std::atomic<int>* sets) : m_sets(sets) {}
    int Open(int) override { return 1; }
    void Close() override {}
    int GetMinVolume() override { return 0; }
    int GetMaxVolume() override { return 65536; }
    int GetCurrentVolume() override { return m_volume; }
    void SetCurrentVolume(unsigned v) override
    {
        m_volume = static_cast<int>(v);
        m_sets->fetch_add(1, std::memory_order_relaxed);
    }

private:
    std::atomic<int>* m_sets;
    int m_volume = 65536;
};

}  // namespace

TEST(AudioEngineParams, MicrophoneVolumeSettingMeetsTheLevelControl)
{
    MemorySoundBackend sound;
    sound.SetMicrophone(Tone(48000, 1000.0, 48000 * 30, 30000.0));  // overloads the input
    std::atomic<int> sets{0};
    AudioEngineEnv env;
    env.backend = &sound;
    env.makeVolumeIn = [&sets] { return std::make_unique<CountedVolumeIn>(&sets); };
    CAudioEngine engine(env);
    ASSERT_EQ(engine.StartCapture(0, nullptr, nullptr), 1);

    // The level control turns the loud microphone down while the caller reads and sets
    // the same volume (to two levels, or the control would find its last step again).
    int own = 0;
    int percent = 100;
    ASSERT_TRUE(qv::test::WaitUntil([&] {
        int v = own % 2 == 0 ? 100 : 90;
        EXPECT_EQ(engine.SetParam(6, &v), 1);
        ++own;
        EXPECT_EQ(engine.GetParam(6, &percent), 1);
        return sets.load(std::memory_order_relaxed) - own >= 3;
    }));
    // Once the capture thread is gone the line holds what the caller sets.
    engine.StopCapture();
    int v = 40;
    EXPECT_EQ(engine.SetParam(6, &v), 1);
    EXPECT_EQ(engine.GetParam(6, &percent), 1);
    EXPECT_EQ(percent, 40);
}

TEST(AudioEngineParams, FactoryKeepsTheProcessEngine)
{
    EXPECT_EQ(GetAudioEngine(), nullptr);
    CAudioEngine* a = CreateAudioEngine();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetAudioEngine(), a);
    ReleaseAudioEngine(a);
    EXPECT_EQ(GetAudioEngine(), nullptr);
    ReleaseAudioEngine(nullptr);
}
