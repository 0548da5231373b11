// The engine on a PulseAudio server of the test's own: a tone fed to its pipe source is
// captured, sent, received back as a member and played into its pipe sink; the speaker
// and microphone settings move the server's own volumes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "common/testing/WaitUntil.h"
#include "media/engine/AudioEngine.h"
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

class AudioEnginePulse : public PulseServerTest {};

}  // namespace

TEST_F(AudioEnginePulse, ToneThroughCaptureSendReceiveAndPlay)
{
    AudioEngineEnv env;
    env.backend = &m_backend;
    CAudioEngine engine(env);
    const int mic = IndexOf(m_backend.CaptureDevices(), "pipe_in");
    const int speaker = IndexOf(m_backend.PlaybackDevices(), "pipe_out");
    ASSERT_GE(mic, 0);
    ASSERT_GE(speaker, 0);
    Loop loop;
    loop.engine = &engine;
    loop.id = 9;
    int v = 0;
    ASSERT_EQ(engine.SetParam(4, &v), 1);  // keep the microphone's volume where it is
    v = 6;
    ASSERT_EQ(engine.SetParam(107, &v), 1);
    v = 1;
    engine.SetParam(10, &v);
    ASSERT_EQ(engine.AddSource(9), 1);
    ASSERT_EQ(engine.StartPlay(speaker), 1);
    ASSERT_EQ(engine.StartCapture(mic, &loop, &Loop::Fn), 1);

    constexpr int kRate = PrivatePulseServer::kRate;
    std::vector<short> fed(kRate / 5, 0);
    const std::vector<short> tone = Tone(kRate, 700.0, kRate / 2, 8000.0);
    fed.insert(fed.end(), tone.begin(), tone.end());
    m_server.FeedSource(fed);

    std::size_t onset = 0;
    ASSERT_TRUE(qv::test::WaitUntil([&] {
        const std::vector<short> played = m_server.Played();
        onset = Onset(played, 3000);
        return onset < played.size() && played.size() - onset > kRate / 4;
    }));
    const std::vector<short> played = m_server.Played();
    const short* w = played.data() + onset + kRate / 20;
    const std::size_t n = kRate / 10;
    EXPECT_GT(ToneShare(w, n, 700.0, kRate), 0.9);
    EXPECT_NEAR(20.0 * std::log10(Rms(w, n) / Rms(tone.data(), n)), 0.0, 3.0);

    // The panel's settings act on the server's volumes of the opened devices.
    v = 40;
    EXPECT_EQ(engine.SetParam(5, &v), 1);
    EXPECT_TRUE(qv::test::WaitUntil([&] {
        std::string out;
        m_server.Pactl("get-sink-volume pipe_out", &out);
        return out.find(" 40%") != std::string::npos;
    })) << m_server.Log();
    EXPECT_TRUE(qv::test::WaitUntil([&] {
        int got = -1;
        return engine.GetParam(5, &got) == 1 && got == 40;
    }));
    v = 1;
    EXPECT_EQ(engine.SetParam(7, &v), 1);
    EXPECT_TRUE(qv::test::WaitUntil([&] {
        std::string out;
        m_server.Pactl("get-sink-mute pipe_out", &out);
        return out.find("yes") != std::string::npos;
    }));
    m_server.Pactl("set-source-volume pipe_in 25%");
    EXPECT_TRUE(qv::test::WaitUntil([&] {
        int got = -1;
        return engine.GetParam(6, &got) == 1 && got == 25;
    }));
    engine.StopCapture();
    engine.StopPlay();
}
