// Two members in one room through the reference audio/video server, each on a PulseAudio
// server of its own: a sentence spoken by espeak-ng into A's microphone comes out of B's
// speaker recognisably with each send codec, and whole under packet loss with audio FEC;
// with loopback play A hears itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/testing/WaitUntil.h"
#include "media/control/MediaControl.h"
#include "media/control/tests/MediaTestSupport.h"
#include "media/sound/PulseSoundBackend.h"
#include "media/sound/WavFile.h"
#include "media/sound/tests/PrivatePulseServer.h"
#include "media/sound/tests/Tone.h"
#include "platform/Clock.h"
#include "platform/qtcpc/qtcpc.h"

namespace {

using qv::test::RecordingNotify;
using qv::test::WaitUntil;

constexpr int kRate = PrivatePulseServer::kRate;
constexpr WORD kA = 0x104;
constexpr WORD kB = 0x108;
constexpr DWORD kParamEchoCancel = 2;
constexpr DWORD kParamMicLevelControl = 4;
constexpr DWORD kParamLocalPlay = 9;
constexpr DWORD kParamFecLevel = 104;
constexpr DWORD kParamSendCodec = 107;

// The sentence at the devices' rate, made once per run.
const std::vector<short>& Sentence()
{
    static const std::vector<short> speech = [] {
        const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                 "/qv_sentence_" + std::to_string(::getpid()) + ".wav";
        const std::string command =
            "espeak-ng -v en -s 160 -w '" + path + "' 'The quick brown fox jumps.' 2>/dev/null";
        std::vector<short> out;
        WavData wav;
        std::string error;
        if (std::system(command.c_str()) == 0 && ReadWavFile(path, wav, error)) out = Convert(wav.samples, wav.rate, kRate);
        std::remove(path.c_str());
        return out;
    }();
    return speech;
}

// Log energy of each 10 ms frame: what a listener follows in speech, whatever the coder
// does to the waveform.
std::vector<double> Envelope(const short* v, std::size_t n)
{
    constexpr std::size_t kFrame = kRate / 100;
    std::vector<double> out;
    for (std::size_t at = 0; at + kFrame <= n; at += kFrame) {
        double sum = 0;
        for (std::size_t i = 0; i < kFrame; ++i) sum += double(v[at + i]) * v[at + i];
        out.push_back(10.0 * std::log10(sum / kFrame + 1.0));
    }
    return out;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b, std::size_t shift, std::size_t n)
{
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i + shift];
    ma /= n, mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[i] - ma, y = b[i + shift] - mb;
        ab += x * y, aa += x * x, bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

double Rms(const short* v, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += double(v[i]) * v[i];
    return std::sqrt(sum / std::max<std::size_t>(n, 1));
}

struct Heard {
    double correlation = 0;  // of the envelopes, at the best alignment
    double levelDb = -100;   // played against spoken energy
    int dropouts = 0;        // loud 10 ms frames of the sentence that came out silent
    std::size_t delay = 0;   // samples from the start of what was played
};

// Finds the sentence in what a speaker played and compares the two.
Heard Compare(const std::vector<short>& spoken, const std::vector<short>& played)
{
    Heard h;
    const std::vector<double> want = Envelope(spoken.data(), spoken.size());
    const std::vector<double> got = Envelope(played.data(), played.size());
    if (got.size() <= want.size()) return h;
    // Below 40 dB under the loudest frame is silence to a listener, whatever its noise.
    const auto floored = [](std::vector<double> v) {
        const double floor = *std::max_element(v.begin(), v.end()) - 40.0;
        for (double& x : v) x = std::max(x, floor);
        return v;
    };
    const std::vector<double> wantHeard = floored(want), gotHeard = floored(got);
    std::size_t best = 0;
    for (std::size_t shift = 0; shift + want.size() <= got.size(); ++shift) {
        const double c = Correlation(wantHeard, gotHeard, shift, want.size());
        if (c > h.correlation) h.correlation = c, best = shift;
    }
    h.delay = best * (kRate / 100);
    const short* aligned = played.data() + h.delay;
    h.levelDb = 20.0 * std::log10(Rms(aligned, spoken.size()) / Rms(spoken.data(), spoken.size()));
    const double loud = *std::max_element(want.begin(), want.end()) - 20.0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] > loud && got[best + i] < loud - 40.0) ++h.dropouts;
    return h;
}

// A microphone: the samples go into a server's pipe source at the pace of speech, 20 ms
// at a time (the pipe source itself takes whatever it is given at once), then silence
// until it is put away, so a capture stream never waits for data.
class SpokenInto {
public:
    SpokenInto(const std::string& fifo, std::vector<short> samples)
        : m_thread([this, fifo, samples = std::move(samples)] {
              const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
              if (fd < 0) return;
              constexpr std::size_t kChunk = kRate / 50;
              const std::vector<short> silence(kChunk, 0);
              auto next = std::chrono::steady_clock::now();
              for (std::size_t at = 0; !m_stop; at += kChunk) {
                  const short* chunk = at < samples.size() ? samples.data() + at : silence.data();
                  const std::size_t n = (at < samples.size() ? std::min(kChunk, samples.size() - at) : kChunk) * 2;
                  if (write(fd, chunk, n) != static_cast<ssize_t>(n)) break;
                  next += std::chrono::milliseconds(20);
                  std::this_thread::sleep_until(next);
              }
              close(fd);
          })
    {
    }
    ~SpokenInto()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class AudioRoomTest : public ::testing::Test {
protected:
    struct Member {
        explicit Member(const std::string& server) : backend(server) {}
        CPulseSoundBackend backend;
        RecordingNotify notify;
        CMediaControl control;
        CAudioStream& Stream() { return *control.GetAudioStream(); }
    };

    // The two sound servers serve the whole suite; each test takes what is played after
    // its own start.
    static void SetUpTestSuite()
    {
        if (!PrivatePulseServer::Available() || Sentence().empty()) return;
        s_soundA = new PrivatePulseServer;
        s_soundB = new PrivatePulseServer;
        if (!s_soundA->Start(s_error) || !s_soundB->Start(s_error)) TearDownTestSuite();
    }
    static void TearDownTestSuite()
    {
        delete s_soundA;
        delete s_soundB;
        s_soundA = s_soundB = nullptr;
    }

    void SetUp() override
    {
        if (!PrivatePulseServer::Available()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup-deps.sh)";
        if (Sentence().empty()) GTEST_SKIP() << "espeak-ng is not installed (scripts/setup-deps.sh)";
        ASSERT_NE(s_soundA, nullptr) << s_error;
        qtcpc_Startup();
        ASSERT_TRUE(m_server.Start({}));
        m_options = qv::test::LoopbackOptions(&m_clock);
    }
    void TearDown() override
    {
        for (auto* m : {m_b.get(), m_a.get()})
            if (m) m->control.Uninit();
        m_b.reset();
        m_a.reset();
        m_mouth.reset();
        m_server.Stop();
        qtcpc_Cleanup();
    }

    std::unique_ptr<Member> Join(PrivatePulseServer& sound, WORD id)
    {
        auto m = std::make_unique<Member>(sound.ServerAddress());
        AudioEngineEnv env;
        env.backend = &m->backend;
        m->Stream().SetEngineEnv(env);
        EXPECT_TRUE(m->control.Init());
        m->control.SetOptions(m_options);
        m->control.SetNotify(&m->notify);
        EXPECT_TRUE(m->control.LoginMediaServer(id, "127.0.0.1", m_server.Port(), 1));
        EXPECT_TRUE(m->notify.WaitFor("login 1"));
        int off = 0;
        m->Stream().SetParam(kParamMicLevelControl, &off);  // the fed level stays as it is
        m->Stream().SetParam(kParamEchoCancel, &off);
        return m;
    }
    static int Device(const std::vector<SoundDeviceInfo>& list, const std::string& name)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name) return static_cast<int>(i);
        return -1;
    }
    // A speaks the sentence (after 200 ms of silence); what `listener`'s speaker played
    // once the sentence and a second more could have come through.
    std::vector<short> Speak(PrivatePulseServer& listener)
    {
        const std::vector<short>& speech = Sentence();
        const std::size_t before = listener.Played().size();
        std::vector<short> fed(kRate / 5, 0);
        fed.insert(fed.end(), speech.begin(), speech.end());
        fed.insert(fed.end(), kRate / 2, 0);
        m_mouth = std::make_unique<SpokenInto>(SoundA().Folder() + "/source.fifo", fed);
        EXPECT_TRUE(listener.WaitPlayed(before + fed.size() + kRate, 30000));
        std::vector<short> played = listener.Played();
        return std::vector<short>(played.begin() + static_cast<long>(before), played.end());
    }
    // A sends to B with this codec and FEC level; what B's speaker played.
    Heard Call(int codec, int fecLevel)
    {
        m_a = Join(SoundA(), kA);
        m_b = Join(SoundB(), kB);
        EXPECT_EQ(m_a->Stream().SetParam(kParamSendCodec, &codec), 1);
        EXPECT_EQ(m_a->Stream().SetParam(kParamFecLevel, &fecLevel), 1);
        EXPECT_TRUE(m_b->Stream().StartPlay(Device(m_b->backend.PlaybackDevices(), "pipe_out")));
        EXPECT_TRUE(m_a->Stream().StartCapture(Device(m_a->backend.CaptureDevices(), "pipe_in")));
        EXPECT_TRUE(m_b->control.StartRecvAudio(kA, 0));
        EXPECT_TRUE(m_a->notify.WaitFor("startaudio 1"));
        return Compare(Sentence(), Speak(SoundB()));
    }
    static PrivatePulseServer& SoundA() { return *s_soundA; }
    static PrivatePulseServer& SoundB() { return *s_soundB; }

    static inline PrivatePulseServer* s_soundA = nullptr;
    static inline PrivatePulseServer* s_soundB = nullptr;
    static inline std::string s_error;
    qv::SystemClock m_clock;
    ST_MEDIA_CONTROL_OPTIONS m_options;
    CAVServer m_server;
    std::unique_ptr<Member> m_a, m_b;
    std::unique_ptr<SpokenInto> m_mouth;
};

class AudioRoomCodecTest : public AudioRoomTest, public ::testing::WithParamInterface<int> {};

TEST_P(AudioRoomCodecTest, SentenceFromAsMicrophoneComesOutOfBsSpeaker)
{
    const Heard h = Call(GetParam(), 0);
    EXPECT_GT(h.correlation, 0.8) << "level " << h.levelDb << " dB, delay " << h.delay * 1000 / kRate << " ms";
    EXPECT_NEAR(h.levelDb, 0.0, 3.0);
    RecordProperty("correlation_percent", static_cast<int>(h.correlation * 100));
}

INSTANTIATE_TEST_SUITE_P(SendCodecs, AudioRoomCodecTest, ::testing::Values(6, 7, 8, 9));

TEST_F(AudioRoomTest, WithFecTheSentenceComesOutWholeThroughTenPercentLoss)
{
    m_server.SetAudioLoss(10, 7);
    const Heard h = Call(6, 3);
    EXPECT_GT(m_server.DroppedAudio(), 0);
    EXPECT_GT(h.correlation, 0.8) << "level " << h.levelDb << " dB, delay " << h.delay * 1000 / kRate << " ms";
    EXPECT_NEAR(h.levelDb, 0.0, 3.0);
    EXPECT_EQ(h.dropouts, 0);
}

TEST_F(AudioRoomTest, WithLoopbackPlayAHearsItself)
{
    m_a = Join(SoundA(), kA);
    int on = 1;
    m_a->Stream().SetParam(kParamLocalPlay, &on);
    ASSERT_TRUE(m_a->Stream().StartPlay(Device(m_a->backend.PlaybackDevices(), "pipe_out")));
    ASSERT_TRUE(m_a->Stream().StartCapture(Device(m_a->backend.CaptureDevices(), "pipe_in")));
    const Heard h = Compare(Sentence(), Speak(SoundA()));
    EXPECT_GT(h.correlation, 0.8) << "level " << h.levelDb << " dB, delay " << h.delay * 1000 / kRate << " ms";
    EXPECT_NEAR(h.levelDb, 0.0, 3.0);
}

}  // namespace
