// The engine on a PulseAudio server of the test's own: a tone fed to its pipe source is
// captured, sent, received back as a member and played into its pipe sink; the speaker
// and microphone settings move the server's own volumes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/testing/WaitUntil.h"
#include "media/engine/AudioEngine.h"
#include "media/engine/DevControlB.h"
#include "media/engine/tests/EngineTestKit.h"
#include "media/sound/tests/PulseServerTest.h"

using namespace enginetest;

namespace {

int IndexOf(const std::vector<SoundDeviceInfo>& list, const std::string& name)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Sends each captured frame back into the engine as member `id`'s packet.
struct Loop {
    CAudioEngine* engine = nullptr;
    WORD id = 0;
    std::mutex lock;
    int sent = 0;
    static int Fn(void* ctx, ST_AUDIO_FRAME* frame)
    {
        auto* self = static_cast<Loop*>(ctx);
        ST_AUDIO_FRAME received = *frame;
        received.kind = 0;
        received.sourceId = self->id;
        self->engine->InsertPacket(&received);
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->sent;
        return static_cast<int>(frame->length);
    }
};

// Feeds the server's pipe source at real-time pace, silence after the signal, until it
// is destroyed: the source keeps flowing like a microphone, so a capture stop finds its
// device answering.
class PacedFeed {
public:
    PacedFeed(const std::string& fifo, std::vector<short> signal, int rate)
        : m_thread([this, fifo, signal = std::move(signal), rate] { Run(fifo, signal, rate); })
    {}
    ~PacedFeed()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run(const std::string& fifo, const std::vector<short>& signal, int rate)
    {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        const std::size_t chunk = static_cast<std::size_t>(rate / 100);  // 10 ms
        std::vector<short> block(chunk);
        auto due = std::chrono::steady_clock::now();
        for (std::size_t at = 0; !m_stop; at += chunk) {
            for (std::size_t i = 0; i < chunk; ++i)
                block[i] = at + i < signal.size() ? signal[at + i] : 0;
            if (write(fd, block.data(), chunk * 2) != static_cast<ssize_t>(chunk * 2))
                break;
            due += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(due);
        }
        close(fd);
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

constexpr int kRate = PrivatePulseServer::kRate;

class AudioEnginePulse : public PulseServerTest {
protected:
    // Captures from the pipe source, sends each frame back as member 9 and plays into the
    // pipe sink.
    void StartLoop(CAudioEngine& engine)
    {
        const int mic = IndexOf(m_backend.CaptureDevices(), "pipe_in");
        const int speaker = IndexOf(m_backend.PlaybackDevices(), "pipe_out");
        ASSERT_GE(mic, 0);
        ASSERT_GE(speaker, 0);
        m_loop.engine = &engine;
        m_loop.id = 9;
        int v = 0;
        ASSERT_EQ(engine.SetParam(4, &v), 1);  // keep the microphone's volume where it is
        v = 6;
        ASSERT_EQ(engine.SetParam(107, &v), 1);
        v = 1;
        engine.SetParam(10, &v);
        ASSERT_EQ(engine.AddSource(9), 1);
        ASSERT_EQ(engine.StartPlay(speaker), 1);
        ASSERT_EQ(engine.StartCapture(mic, &m_loop, &Loop::Fn), 1);
    }

    // Speaks a 700 Hz tone into the microphone (after 200 ms of silence) and checks that
    // it comes out of the speaker whole and at its level. A tone a busy machine held up
    // (the speaker plays gaps) says nothing of the engine: it is spoken again, three
    // times at most, and only the last is judged.
    void ExpectToneHeard()
    {
        const std::vector<short> tone = Tone(kRate, 700.0, kRate / 2, 8000.0);
        std::vector<short> fed(kRate / 5, 0);
        fed.insert(fed.end(), tone.begin(), tone.end());
        ToneHeard heard{};
        for (int attempt = 1; attempt <= 3; ++attempt) {
            // One writer at a time: the last feed's silence would cut holes in the tone.
            m_feed.reset();
            const std::size_t from = m_server.Played().size();
            m_feed = std::make_unique<PacedFeed>(m_server.Folder() + "/source.fifo", fed, kRate);
            std::vector<short> played;
            std::size_t onset = 0;
            ASSERT_TRUE(qv::test::WaitUntil([&] {
                const std::vector<short> all = m_server.Played();
                played.assign(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
                onset = Onset(played, 3000);
                return onset < played.size() && played.size() - onset > kRate / 2;
            }));
            heard = HearTone(played, onset, 0.5, 700.0, kRate, Rms(tone.data(), tone.size()));
            if (heard.share > 0.9 && std::abs(heard.db) < 3.0)
                break;
        }
        EXPECT_GT(heard.share, 0.9);
        EXPECT_NEAR(heard.db, 0.0, 3.0);
    }

    // Waits until what pactl says about `what` shows `text`.
    bool ServerShows(const std::string& what, const std::string& text)
    {
        return qv::test::WaitUntil([&] {
            std::string out;
            m_server.Pactl(what, &out);
            return out.find(text) != std::string::npos;
        });
    }

    Loop m_loop;
    std::unique_ptr<PacedFeed> m_feed;
};

}  // namespace

TEST_F(AudioEnginePulse, ToneThroughCaptureSendReceiveAndPlay)
{
    AudioEngineEnv env;
    env.backend = &m_backend;
    CAudioEngine engine(env);
    ASSERT_NO_FATAL_FAILURE(StartLoop(engine));
    ASSERT_NO_FATAL_FAILURE(ExpectToneHeard());

    // The panel's settings act on the server's volumes of the opened devices.
    int v = 40;
    EXPECT_EQ(engine.SetParam(5, &v), 1);
    EXPECT_TRUE(ServerShows("get-sink-volume pipe_out", " 40%")) << m_server.Log();
    EXPECT_TRUE(qv::test::WaitUntil([&] {
        int got = -1;
        return engine.GetParam(5, &got) == 1 && got == 40;
    }));
    v = 1;
    EXPECT_EQ(engine.SetParam(7, &v), 1);
    EXPECT_TRUE(ServerShows("get-sink-mute pipe_out", "yes"));
    m_server.Pactl("set-source-volume pipe_in 25%");
    EXPECT_TRUE(qv::test::WaitUntil([&] {
        int got = -1;
        return engine.GetParam(6, &got) == 1 && got == 25;
    }));
    engine.StopCapture();
    engine.StopPlay();
}

TEST_F(AudioEnginePulse, ServerGoingAwayMidCallEndsTheDevicesAndARestartedOneIsPickedUp)
{
    AudioEngineEnv env;
    env.backend = &m_backend;
    CAudioEngine engine(env);
    CDevControlB& dev = engine.DevControl();
    ASSERT_NO_FATAL_FAILURE(StartLoop(engine));
    ASSERT_NO_FATAL_FAILURE(ExpectToneHeard());

    m_server.Kill();
    m_feed.reset();
    // Both devices end with the sound system's reason; the engine goes on answering.
    ASSERT_TRUE(qv::test::WaitUntil([&] { return !dev.DeviceFault(true).empty() && !dev.DeviceFault(false).empty(); }));
    int v = -1;
    EXPECT_EQ(engine.GetParam(2, &v), 1);
    EXPECT_EQ(engine.GetParam(101, &v), 1);
    EXPECT_TRUE(engine.HasSource(9));
    EXPECT_EQ(dev.Reopened(true), 0);

    std::string error;
    ASSERT_TRUE(m_server.Start(error)) << error;
    ASSERT_TRUE(qv::test::WaitUntil([&] { return dev.Reopened(true) == 1 && dev.Reopened(false) == 1; }));
    EXPECT_EQ(dev.DeviceFault(true), "");
    EXPECT_EQ(dev.DeviceFault(false), "");
    ASSERT_NO_FATAL_FAILURE(ExpectToneHeard());
    // The speaker's volume is the restarted server's again.
    v = 30;
    EXPECT_EQ(engine.SetParam(5, &v), 1);
    EXPECT_TRUE(ServerShows("get-sink-volume pipe_out", " 30%"));
    engine.StopCapture();
    engine.StopPlay();
}
