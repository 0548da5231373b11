// Volume and mute of the server's devices: changes made with pactl reach the callbacks
// (on the mixer's own thread, free to call back into the mixer), our changes reach the
// server, and the device lists name the devices the mixers and streams open.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "media/sound/AudioDeviceList.h"
#include "media/sound/PulseSoundBackend.h"
#include "media/sound/VolumeIn.h"
#include "media/sound/VolumeOut.h"
#include "media/sound/tests/EngineBlocks.h"
#include "media/sound/tests/PulseServerTest.h"

namespace {

struct Reports {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> volumes;
    std::vector<int> mutes;
    std::vector<int> readBack;  // what the mixer said when asked from inside the callback
    std::thread::id thread;
    CVolumeOut* out = nullptr;
    CVolumeIn* in = nullptr;

    static void OnVolume(int volume, void* user)
    {
        auto* self = static_cast<Reports*>(user);
        const int now = self->out ? self->out->GetCurrentVolume() : self->in->GetCurrentVolume();
        std::lock_guard<std::mutex> guard(self->lock);
        self->volumes.push_back(volume);
        self->readBack.push_back(now);
        self->thread = std::this_thread::get_id();
        self->changed.notify_all();
    }
    static void OnMute(int mute, void* user)
    {
        auto* self = static_cast<Reports*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->mutes.push_back(mute);
        self->changed.notify_all();
    }
    bool WaitVolume(int value)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20),
                                [&] { return !volumes.empty() && volumes.back() == value; });
    }
    bool WaitMute(int value)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20),
                                [&] { return !mutes.empty() && mutes.back() == value; });
    }
};

using PulseMixerTest = PulseServerTest;

TEST_F(PulseMixerTest, InputVolumeFollowsTheServer)
{
    const int device = IndexOf(m_backend.CaptureDevices(), "pipe_in");
    ASSERT_GE(device, 0);
    Reports reports;  // outlives the mixer, whose callbacks use it until it closes
    CVolumeIn in;
    reports.in = &in;
    in.SetVolumeCallback(&Reports::OnVolume, &reports);
    ASSERT_EQ(in.Open(device), 1);
    EXPECT_EQ(in.IsVolumeEnabled(), 1);
    EXPECT_EQ(in.GetMinVolume(), 0);
    EXPECT_EQ(in.GetMaxVolume(), 65536);
    EXPECT_EQ(in.GetCurrentSource(), 0);

    ASSERT_EQ(m_server.Pactl("set-source-volume pipe_in 32768"), 0);
    ASSERT_TRUE(reports.WaitVolume(32768));
    EXPECT_EQ(in.GetCurrentVolume(), 32768);
    {
        std::lock_guard<std::mutex> guard(reports.lock);
        EXPECT_EQ(reports.readBack.back(), 32768);
        EXPECT_NE(reports.thread, std::this_thread::get_id());
    }

    in.SetCurrentVolume(70000);  // above the maximum: nothing changes
    EXPECT_EQ(in.GetCurrentVolume(), 32768);
    in.SetCurrentVolume(16384);
    std::string text;
    ASSERT_EQ(m_server.Pactl("get-source-volume pipe_in", &text), 0);
    EXPECT_NE(text.find("16384"), std::string::npos) << text;
    EXPECT_TRUE(reports.WaitVolume(16384));
    in.Close();
    EXPECT_EQ(in.GetCurrentVolume(), -1);
    EXPECT_EQ(in.IsVolumeEnabled(), 0);
}

TEST_F(PulseMixerTest, OutputVolumeAndMuteFollowTheServer)
{
    const int device = IndexOf(m_backend.PlaybackDevices(), "pipe_out");
    ASSERT_GE(device, 0);
    Reports reports;  // outlives the mixer, whose callbacks use it until it closes
    CVolumeOut out;
    reports.out = &out;
    out.SetVolumeCallback(&Reports::OnVolume, &reports);
    out.SetMuteCallback(&Reports::OnMute, &reports);
    ASSERT_EQ(out.Open(device, 0), 1);
    EXPECT_EQ(out.GetMute(), 0);

    ASSERT_EQ(m_server.Pactl("set-sink-mute pipe_out 1"), 0);
    ASSERT_TRUE(reports.WaitMute(1));
    EXPECT_EQ(out.GetMute(), 1);
    ASSERT_EQ(m_server.Pactl("set-sink-volume pipe_out 20000"), 0);
    ASSERT_TRUE(reports.WaitVolume(20000));

    EXPECT_EQ(out.SetMute(0), 1);
    std::string text;
    ASSERT_EQ(m_server.Pactl("get-sink-mute pipe_out", &text), 0);
    EXPECT_NE(text.find("no"), std::string::npos) << text;
    EXPECT_TRUE(reports.WaitMute(0));
    out.SetCurrentVolume(65537);
    EXPECT_EQ(out.GetCurrentVolume(), 20000);
    out.SetCurrentVolume(40000);
    EXPECT_EQ(out.GetCurrentVolume(), 40000);
}

// Reads answer from what the server has told, without asking it: the level control reads
// the microphone's volume at every 20 ms frame. A server that cannot answer (stopped
// here) must not hold a read up, and the read gives what the server last said.
TEST_F(PulseMixerTest, ReadsDoNotWaitForTheServer)
{
    CVolumeIn in;
    CVolumeOut out;
    ASSERT_EQ(in.Open(IndexOf(m_backend.CaptureDevices(), "pipe_in")), 1);
    ASSERT_EQ(out.Open(IndexOf(m_backend.PlaybackDevices(), "pipe_out"), 0), 1);
    ASSERT_EQ(m_server.Pactl("set-source-volume pipe_in 30000"), 0);
    ASSERT_EQ(m_server.Pactl("set-sink-mute pipe_out 1"), 0);
    // The change reaches the reads by the server's word alone (no callback is set).
    for (int frame = 0; frame < 500 && (in.GetCurrentVolume() != 30000 || out.GetMute() != 1); ++frame)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(in.GetCurrentVolume(), 30000);
    ASSERT_EQ(out.GetMute(), 1);

    m_server.Pause();
    // Ten seconds of frames' reads.
    auto reads = std::async(std::launch::async, [&] {
        std::vector<int> got;
        for (int frame = 0; frame < 500; ++frame)
            got.push_back(frame % 2 ? in.GetCurrentVolume() : out.GetMute());
        return got;
    });
    const bool answered = reads.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    m_server.Resume();
    ASSERT_TRUE(answered) << "the reads waited for the stopped server";
    const std::vector<int> got = reads.get();
    for (std::size_t frame = 0; frame < got.size(); ++frame)
        ASSERT_EQ(got[frame], frame % 2 ? 30000 : 1) << "read " << frame;
}

// A device that goes away reads as unreadable, as a closed line does.
TEST_F(PulseMixerTest, AVanishedDeviceReadsAsUnreadable)
{
    std::string module;
    ASSERT_EQ(m_server.Pactl("load-module module-null-sink sink_name=extra", &module), 0);
    CVolumeOut out;
    ASSERT_EQ(out.Open(IndexOf(m_backend.PlaybackDevices(), "extra"), 0), 1);
    ASSERT_GE(out.GetCurrentVolume(), 0);
    ASSERT_EQ(m_server.Pactl("unload-module " + module), 0);
    for (int frame = 0; frame < 500 && out.GetCurrentVolume() != -1; ++frame)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(out.GetCurrentVolume(), -1);
    EXPECT_EQ(out.GetMute(), 0);
}

TEST_F(PulseMixerTest, OpeningAnUnknownDeviceFailsAndLeavesItClosed)
{
    CVolumeOut out;
    EXPECT_EQ(out.Open(static_cast<int>(m_backend.PlaybackDevices().size()), 0), 0);
    EXPECT_EQ(out.IsVolumeEnabled(), 0);
    EXPECT_EQ(out.GetCurrentVolume(), -1);
    EXPECT_EQ(out.GetMute(), 0);
    CVolumeIn in;
    EXPECT_EQ(in.Open(-1), 0);
    EXPECT_EQ(in.GetCurrentSource(), -1);
}

TEST_F(PulseMixerTest, DeviceListIndexesAreTheDeviceIndexes)
{
    AUDIO_DEVICE_ENTRY table[kMaxAudioDevices];
    const int sinks = BuildAudioDeviceList(m_backend, false, table);
    const std::vector<SoundDeviceInfo> devices = m_backend.PlaybackDevices();
    ASSERT_EQ(sinks, static_cast<int>(devices.size()));
    for (int i = 0; i < sinks; ++i) {
        EXPECT_EQ(table[i].index, static_cast<std::uint32_t>(i));
        EXPECT_EQ(devices[static_cast<std::size_t>(i)].name, table[i].name);
    }
}

// A backend with more devices than a list holds, with long descriptions.
class ManyDevices : public ISoundBackend {
public:
    const char* Name() const override { return "many"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override
    {
        std::vector<SoundDeviceInfo> list;
        for (int i = 0; i < 25; ++i)
            list.push_back({"dev" + std::to_string(i), std::string(80, static_cast<char>('a' + i))});
        return list;
    }
    std::vector<SoundDeviceInfo> PlaybackDevices() override { return {}; }
    std::unique_ptr<ISoundStream> OpenCapture(int, int, std::string&) override { return nullptr; }
    std::unique_ptr<ISoundStream> OpenPlayback(int, int, std::string&) override { return nullptr; }
};

TEST(AudioDeviceListTest, KeepsTwentyDevicesAndCutsDescriptions)
{
    ManyDevices backend;
    AUDIO_DEVICE_ENTRY table[kMaxAudioDevices];
    ASSERT_EQ(BuildAudioDeviceList(backend, true, table), 20);
    EXPECT_EQ(std::string(table[19].name), "dev19");
    EXPECT_EQ(std::string(table[3].description), std::string(63, 'd'));
    EXPECT_EQ(BuildAudioDeviceList(backend, false, table), 0);
}

}  // namespace
