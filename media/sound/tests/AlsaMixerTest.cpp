// Volume and mute through ALSA's simple mixer. With no sound card here, the mixer is
// the one ALSA's PulseAudio plugin offers (its "pulse" device, on a private server):
// the same simple-mixer calls a card's "Master" and "Capture" controls get. Changes
// made with pactl reach the callbacks; ours show in pactl.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/sound/AlsaMixerLine.h"
#include "media/sound/AlsaSoundBackend.h"
#include "media/sound/VolumeIn.h"
#include "media/sound/VolumeOut.h"
#include "media/sound/tests/EngineBlocks.h"
#include "media/sound/tests/PulseServerTest.h"

namespace {

// Records the last volume and mute each callback reported, plus the thread that reported the
// volume. All of it is kept under the lock so the test thread can wait on it.
struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    int volume = -1;
    int mute = -1;
    std::thread::id thread;

    static void OnVolume(int volume, void* user)
    {
        auto* self = static_cast<Seen*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->volume = volume;
        self->thread = std::this_thread::get_id();
        self->changed.notify_all();
    }
    static void OnMute(int mute, void* user)
    {
        auto* self = static_cast<Seen*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->mute = mute;
        self->changed.notify_all();
    }
    // Takes the field by reference so the predicate rereads the live member on every wakeup. The
    // callbacks notify after each change, and the wait gives up after 20 s.
    bool Wait(const int& field, int value)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return field == value; });
    }
};

constexpr const char* kNoPlugin = "ALSA's PulseAudio plugin is not installed (libasound2-plugins)";

class AlsaMixerTest : public PulseServerTest {
protected:
    void SetUp() override
    {
        PulseServerTest::SetUp();
        // When the base fixture skipped or already failed, nothing below may run, so the defaults
        // are left alone.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tests change pipe_out and pipe_in with pactl and expect the pulse device's mixer to
        // follow them, which relies on both being the server's defaults.
        ASSERT_EQ(m_server.Pactl("set-default-sink pipe_out"), 0);
        ASSERT_EQ(m_server.Pactl("set-default-source pipe_in"), 0);
    }

    // ALSA's device of the sound server; -1 when the plugin is missing.
    int PulseDevice(bool capture)
    {
        return IndexOf(capture ? m_alsa.CaptureDevices() : m_alsa.PlaybackDevices(), "pulse");
    }

    CAlsaSoundBackend m_alsa;
};

TEST_F(AlsaMixerTest, OutputVolumeAndMuteFollowTheMixer)
{
    const int device = PulseDevice(false);
    if (device < 0)
        GTEST_SKIP() << kNoPlugin;
    Seen seen;
    CVolumeOut out(std::make_unique<CAlsaMixerLine>());
    out.SetVolumeCallback(&Seen::OnVolume, &seen);
    out.SetMuteCallback(&Seen::OnMute, &seen);
    // The range 0..65536 matches the raw volume numbers pactl takes, so the value set with pactl
    // is read back unchanged.
    ASSERT_EQ(out.Open(device, 0), 1);
    EXPECT_EQ(out.IsVolumeEnabled(), 1);
    EXPECT_EQ(out.GetMinVolume(), 0);
    EXPECT_EQ(out.GetMaxVolume(), 65536);
    EXPECT_EQ(out.GetMute(), 0);

    ASSERT_EQ(m_server.Pactl("set-sink-volume pipe_out 20000"), 0);
    ASSERT_TRUE(seen.Wait(seen.volume, 20000));
    // The change was made outside this process, and its report must arrive on a thread other than
    // the test's.
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(out.GetCurrentVolume(), 20000);
    ASSERT_EQ(m_server.Pactl("set-sink-mute pipe_out 1"), 0);
    ASSERT_TRUE(seen.Wait(seen.mute, 1));
    EXPECT_EQ(out.GetMute(), 1);

    out.SetCurrentVolume(65537);  // above the maximum: nothing changes
    EXPECT_EQ(out.GetCurrentVolume(), 20000);
    out.SetCurrentVolume(40000);
    // Both this mute change and the volume set above must reach the server, as the pactl output
    // checked below shows.
    EXPECT_EQ(out.SetMute(0), 1);
    std::string text;
    ASSERT_EQ(m_server.Pactl("get-sink-volume pipe_out", &text), 0);
    EXPECT_NE(text.find("40000"), std::string::npos) << text;
    ASSERT_EQ(m_server.Pactl("get-sink-mute pipe_out", &text), 0);
    EXPECT_NE(text.find("no"), std::string::npos) << text;
    // Our own mute change comes back through the callback as well.
    EXPECT_TRUE(seen.Wait(seen.mute, 0));

    out.Close();
    EXPECT_EQ(out.IsVolumeEnabled(), 0);
    EXPECT_EQ(out.GetCurrentVolume(), -1);
}

TEST_F(AlsaMixerTest, InputVolumeFollowsTheMixer)
{
    const int device = PulseDevice(true);
    if (device < 0)
        GTEST_SKIP() << kNoPlugin;
    Seen seen;
    CVolumeIn in(std::make_unique<CAlsaMixerLine>());
    in.SetVolumeCallback(&Seen::OnVolume, &seen);
    ASSERT_EQ(in.Open(device), 1);
    EXPECT_EQ(in.GetCurrentSource(), 0);
    EXPECT_EQ(in.GetMaxVolume(), 65536);

    ASSERT_EQ(m_server.Pactl("set-source-volume pipe_in 32768"), 0);
    ASSERT_TRUE(seen.Wait(seen.volume, 32768));
    EXPECT_EQ(in.GetCurrentVolume(), 32768);
    in.SetCurrentVolume(16384);
    std::string text;
    ASSERT_EQ(m_server.Pactl("get-source-volume pipe_in", &text), 0);
    EXPECT_NE(text.find("16384"), std::string::npos) << text;
    // As with output, our own volume set is also reported to the callback.
    EXPECT_TRUE(seen.Wait(seen.volume, 16384));
}

TEST_F(AlsaMixerTest, ReadingTheVolumeDoesNotSwallowAReport)
{
    // The panel reads the volume every 100 ms while the engine waits for reports.
    const int device = PulseDevice(false);
    if (device < 0)
        GTEST_SKIP() << kNoPlugin;
    Seen seen;
    CVolumeOut out(std::make_unique<CAlsaMixerLine>());
    out.SetVolumeCallback(&Seen::OnVolume, &seen);
    ASSERT_EQ(out.Open(device, 0), 1);
    // Each step waits until a plain read already shows the new value, then still requires the
    // callback. If a read consumed the pending change, the Wait would time out.
    for (int volume : {11000, 12000, 13000}) {
        ASSERT_EQ(m_server.Pactl("set-sink-volume pipe_out " + std::to_string(volume)), 0);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (out.GetCurrentVolume() != volume && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        EXPECT_TRUE(seen.Wait(seen.volume, volume)) << volume;
    }
}

TEST(AlsaMixerNameTest, DevicesMapToTheirCardsMixer)
{
    // Card devices with any plugin prefix map to the hw: name of their card, dropping DEV. Names
    // without CARD= stay as they are.
    const struct {
        const char* device;
        const char* mixer;
    } cases[] = {
        {"hw:CARD=PCH,DEV=0", "hw:PCH"},
        {"plughw:CARD=USB,DEV=3", "hw:USB"},
        {"sysdefault:CARD=Headset", "hw:Headset"},
        {"pulse", "pulse"},
        {"default", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAlsaMixerLine::MixerNameOf(c.device), c.mixer) << c.device;
}

}  // namespace
