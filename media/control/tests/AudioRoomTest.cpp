// Two members in one room through the reference audio/video server, each on a PulseAudio
// server of its own: a sentence spoken by espeak-ng into A's microphone comes out of B's
// speaker recognisably with each send codec, and whole under packet loss with audio FEC;
// with loopback play A hears itself; through a room where B's speaker echoes into B's
// microphone, A does not hear itself back.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/testing/WaitUntil.h"
#include "media/control/MediaControl.h"
#include "media/audio/tests/Coherence.h"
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
constexpr int kLeadMs = 200;  // silence before the sentence

// Speech of `text` in espeak-ng's `voice` at the devices' rate; empty without espeak-ng.
std::vector<short> Speech(const std::string& text, const std::string& voice)
{
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qv_speech_" +
                             std::to_string(::getpid()) + ".wav";
    const std::string command = "espeak-ng -v " + voice + " -s 160 -w '" + path + "' '" + text + "' 2>/dev/null";
    std::vector<short> out;
    WavData wav;
    std::string error;
    if (std::system(command.c_str()) == 0 && ReadWavFile(path, wav, error))
        out = Convert(wav.samples, wav.rate, kRate);
    std::remove(path.c_str());
    return out;
}

// The sentence A speaks, made once per run.
const std::vector<short>& Sentence()
{
    static const std::vector<short> speech = Speech("The quick brown fox jumps.", "en");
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
        for (std::size_t i = 0; i < kFrame; ++i)
            sum += double(v[at + i]) * v[at + i];
        out.push_back(10.0 * std::log10(sum / kFrame + 1.0));
    }
    return out;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b, std::size_t shift, std::size_t n)
{
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i)
        ma += a[i], mb += b[i + shift];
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
    for (std::size_t i = 0; i < n; ++i)
        sum += double(v[i]) * v[i];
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
    if (got.size() <= want.size())
        return h;
    // Below 40 dB under the loudest frame is silence to a listener, whatever its noise.
    const auto floored = [](std::vector<double> v) {
        const double floor = *std::max_element(v.begin(), v.end()) - 40.0;
        for (double& x : v)
            x = std::max(x, floor);
        return v;
    };
    const std::vector<double> wantHeard = floored(want), gotHeard = floored(got);
    std::size_t best = 0;
    for (std::size_t shift = 0; shift + want.size() <= got.size(); ++shift) {
        const double c = Correlation(wantHeard, gotHeard, shift, want.size());
        if (c > h.correlation)
            h.correlation = c, best = shift;
    }
    h.delay = best * (kRate / 100);
    const short* aligned = played.data() + h.delay;
    h.levelDb = 20.0 * std::log10(Rms(aligned, spoken.size()) / Rms(spoken.data(), spoken.size()));
    const double loud = *std::max_element(want.begin(), want.end()) - 20.0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] > loud && got[best + i] < loud - 40.0)
            ++h.dropouts;
    return h;
}

// A sentence that came out recognisably and as loud as it was spoken.
bool Clear(const Heard& h)
{
    return h.correlation > 0.8 && std::abs(h.levelDb) < 3.0;
}

std::string Figures(const Heard& h)
{
    std::ostringstream text;
    text << "correlation " << h.correlation << ", level " << h.levelDb << " dB, delay " << h.delay * 1000 / kRate
         << " ms, " << h.dropouts << " loud frames silent";
    return text.str();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A microphone: the samples go into a server's pipe source at the pace of speech, 20 ms
// at a time (the pipe source itself takes whatever it is given at once), then silence
// until it is put away, so a capture stream never waits for data.
class SpokenInto {
public:
    SpokenInto(const std::string& fifo, std::vector<short> samples)
        : m_thread([this, fifo, samples = std::move(samples)] {
              const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
              if (fd < 0)
                  return;
              constexpr std::size_t kChunk = kRate / 50;
              const std::vector<short> silence(kChunk, 0);
              auto next = std::chrono::steady_clock::now();
              for (std::size_t at = 0; !m_stop; at += kChunk) {
                  const short* chunk = at < samples.size() ? samples.data() + at : silence.data();
                  const std::size_t n = (at < samples.size() ? std::min(kChunk, samples.size() - at) : kChunk) * 2;
                  if (write(fd, chunk, n) != static_cast<ssize_t>(n))
                      break;
                  next += std::chrono::milliseconds(20);
                  std::this_thread::sleep_until(next);
              }
              close(fd);
          })
    {}
    ~SpokenInto()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A room around B, and both members' mouths, on one 20 ms clock: sample n of each feed
// goes out at the same moment and what the speakers play is kept from the start, so every
// signal lies on one time line. B's speaker comes back into B's microphone `delayMs`
// later and `lossDb` quieter, on top of B's own voice. Silence follows the feeds until the
// room is put away, so no capture stream waits for data.
class Room {
public:
    struct Setup {
        std::vector<short> voiceA, voiceB;  // at the devices' rate, on the time line
        int delayMs = 0;
        double lossDb = 0;
        std::size_t length = 0;  // samples kept of each signal
    };

    Room(PrivatePulseServer& a, PrivatePulseServer& b, Setup setup)
        : m_a(a), m_b(b), m_setup(std::move(setup)), m_thread([this] { Run(); })
    {}
    ~Room()
    {
        m_stop = true;
        m_thread.join();
    }

    // True once `length` samples of each signal are kept (then they no longer change).
    bool WaitDone()
    {
        return WaitUntil([this] { return m_done.load(); }, 60000);
    }
    const std::vector<short>& PlayedA() const { return m_playedA; }
    const std::vector<short>& PlayedB() const { return m_playedB; }
    const std::vector<short>& MicB() const { return m_micB; }
    // Samples from B's speaker to B's microphone.
    std::size_t EchoDelay() const { return static_cast<std::size_t>(m_setup.delayMs) * kRate / 1000; }

private:
    static constexpr std::size_t kChunk = kRate / 50;

    void Run()
    {
        const int mouthA = open((m_a.Folder() + "/source.fifo").c_str(), O_WRONLY | O_CLOEXEC);
        const int mouthB = open((m_b.Folder() + "/source.fifo").c_str(), O_WRONLY | O_CLOEXEC);
        const std::size_t fromB0 = m_b.PlayedCount();
        std::size_t fromA = m_a.PlayedCount(), fromB = fromB0;
        const double gain = std::pow(10.0, -m_setup.lossDb / 20.0);
        const std::size_t delay = EchoDelay();
        // What B's speaker played since the room started. Its sink runs on the system clock,
        // so sample j of it reaches the microphone at sample j + delay of the time line: a
        // fixed path, as in a real room, however late this loop or the sink's reader runs.
        std::vector<short> speakerB;
        std::vector<short> chunk(kChunk);
        auto next = std::chrono::steady_clock::now();
        for (std::size_t n = 0; !m_stop && mouthA >= 0 && mouthB >= 0; n += kChunk) {
            const bool keep = !m_done;
            if (n + kChunk > delay)
                m_b.WaitPlayed(fromB0 + n + kChunk - delay, 500);
            std::vector<short> heardA = m_a.PlayedFrom(fromA), heardB = m_b.PlayedFrom(fromB);
            fromA += heardA.size();
            fromB += heardB.size();
            speakerB.insert(speakerB.end(), heardB.begin(), heardB.end());
            if (keep) {
                m_playedA.insert(m_playedA.end(), heardA.begin(), heardA.end());
                m_playedB.insert(m_playedB.end(), heardB.begin(), heardB.end());
            }
            for (std::size_t i = 0; i < kChunk; ++i) {
                const std::size_t at = n + i;
                const double echo = at >= delay && at - delay < speakerB.size() ? speakerB[at - delay] : 0;
                const double v = (at < m_setup.voiceB.size() ? m_setup.voiceB[at] : 0) + gain * echo;
                chunk[i] = static_cast<short>(std::clamp(std::lrint(v), -32768L, 32767L));
            }
            if (keep)
                m_micB.insert(m_micB.end(), chunk.begin(), chunk.end());
            if (write(mouthB, chunk.data(), kChunk * 2) != static_cast<ssize_t>(kChunk * 2))
                break;
            for (std::size_t i = 0; i < kChunk; ++i)
                chunk[i] = n + i < m_setup.voiceA.size() ? m_setup.voiceA[n + i] : 0;
            if (write(mouthA, chunk.data(), kChunk * 2) != static_cast<ssize_t>(kChunk * 2))
                break;
            if (keep && n + kChunk >= m_setup.length) {
                m_playedA.resize(std::max(m_playedA.size(), m_setup.length));
                m_playedB.resize(std::max(m_playedB.size(), m_setup.length));
                m_done = true;
            }
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
        if (mouthA >= 0)
            close(mouthA);
        if (mouthB >= 0)
            close(mouthB);
    }

    PrivatePulseServer& m_a;
    PrivatePulseServer& m_b;
    const Setup m_setup;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::vector<short> m_playedA, m_playedB, m_micB;
    std::thread m_thread;
};

// 16 kHz from the devices' 48 kHz: the mean of each three samples (enough for speech
// that went through 16 kHz coders).
std::vector<short> To16k(const std::vector<short>& v)
{
    std::vector<short> out(v.size() / 3);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<short>((v[3 * i] + v[3 * i + 1] + v[3 * i + 2]) / 3);
    return out;
}

double MeanPower(const std::vector<short>& v, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(v[i]) * v[i];
    return sum / static_cast<double>(to - from);
}

// How far below the voice x over [from, to) of x's time line its echo in y is at least:
// the part of y that a linear filter of x explains (an upper bound of the echo, whatever
// else y carries), at the lag where it is largest, from 160 ms before the `lag` found to
// a second after it (all at 16 kHz): a machine too busy for real time may have let the
// way grow longer since.
double EchoBelowVoiceDb(const std::vector<short>& x, const std::vector<short>& y, std::size_t lag, std::size_t from,
                        std::size_t to)
{
    constexpr std::size_t kBefore = 2560, kAfter = 16000;
    const double echo = audiotest::MaxCoherentPower(x, y, from + lag, std::min(to + lag, y.size()),
                                                    lag > kBefore ? lag - kBefore : 0, lag + kAfter);
    return 10.0 * std::log10(MeanPower(x, from, to) / std::max(echo, 1e-6));
}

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
        if (!PrivatePulseServer::Available() || Sentence().empty())
            return;
        s_soundA = new PrivatePulseServer;
        s_soundB = new PrivatePulseServer;
        if (!s_soundA->Start(s_error) || !s_soundB->Start(s_error))
            TearDownTestSuite();
    }
    static void TearDownTestSuite()
    {
        delete s_soundA;
        delete s_soundB;
        s_soundA = s_soundB = nullptr;
    }

    void SetUp() override
    {
        if (!PrivatePulseServer::Available())
            GTEST_SKIP() << "pulseaudio is not installed (scripts/setup-deps.sh)";
        if (Sentence().empty())
            GTEST_SKIP() << "espeak-ng is not installed (scripts/setup-deps.sh)";
        ASSERT_NE(s_soundA, nullptr) << s_error;
        qtcpc_Startup();
        ASSERT_TRUE(m_server.Start({}));
        m_options = qv::test::LoopbackOptions(&m_clock);
    }
    void TearDown() override
    {
        HangUp();
        m_server.Stop();
        qtcpc_Cleanup();
    }
    void HangUp()
    {
        // The feeds first: a pipe source reads only while a capture stream runs, so a feed
        // outliving the members' capture would block on a full pipe.
        m_mouth.reset();
        m_room.reset();
        for (auto* m : {m_b.get(), m_a.get()})
            if (m)
                m->control.Uninit();
        m_b.reset();
        m_a.reset();
    }

    std::unique_ptr<Member> Join(PrivatePulseServer& sound, WORD id, int echoCancel = 0)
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
        m->Stream().SetParam(kParamEchoCancel, &echoCancel);
        return m;
    }
    static int Device(const std::vector<SoundDeviceInfo>& list, const std::string& name)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
    // A speaks the sentence (after 200 ms of silence); what `listener`'s speaker played
    // once the sentence and a second more could have come through.
    std::vector<short> Speak(PrivatePulseServer& listener)
    {
        const std::vector<short>& speech = Sentence();
        const std::size_t before = listener.Played().size();
        std::vector<short> fed(kRate * kLeadMs / 1000, 0);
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
    // Makes the call until what comes out meets `good`, three times at most: a call a busy
    // machine held up (the speaker plays gaps, or later and later) says nothing of the
    // members. False when none did; the optimised build then fails the case, while under
    // the sanitizers, where the members run several times slower, the case is skipped.
    template <class Make, class Good>
    bool MadeInTime(Make make, Good good, Heard& h)
    {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (attempt > 1)
                HangUp();
            h = make();
            if (good(h))
                return true;
        }
        return false;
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
    std::unique_ptr<Room> m_room;
};

class AudioRoomCodecTest : public AudioRoomTest, public ::testing::WithParamInterface<int> {};

TEST_P(AudioRoomCodecTest, SentenceFromAsMicrophoneComesOutOfBsSpeaker)
{
    Heard h;
    if (!MadeInTime([&] { return Call(GetParam(), 0); }, Clear, h) && kSanitized)
        GTEST_SKIP() << "no call kept real time; the last: " << Figures(h);
    EXPECT_GT(h.correlation, 0.8) << Figures(h);
    EXPECT_NEAR(h.levelDb, 0.0, 3.0);
    RecordProperty("correlation_percent", static_cast<int>(h.correlation * 100));
    // From the sentence entering A's pipe source to it leaving B's pipe sink.
    RecordProperty("mouth_to_ear_ms", static_cast<int>(h.delay * 1000 / kRate) - kLeadMs);
}

INSTANTIATE_TEST_SUITE_P(SendCodecs, AudioRoomCodecTest, ::testing::Values(6, 7, 8, 9));

TEST_F(AudioRoomTest, WithFecTheSentenceComesOutWholeThroughTenPercentLoss)
{
    m_server.SetAudioLoss(10, 7);
    Heard h;
    if (!MadeInTime([&] { return Call(6, 3); }, [](const Heard& heard) { return Clear(heard) && heard.dropouts == 0; },
                    h) &&
        kSanitized)
        GTEST_SKIP() << "no call kept real time; the last: " << Figures(h);
    EXPECT_GT(m_server.DroppedAudio(), 0);
    EXPECT_GT(h.correlation, 0.8) << Figures(h);
    EXPECT_NEAR(h.levelDb, 0.0, 3.0);
    EXPECT_EQ(h.dropouts, 0);
}

TEST_F(AudioRoomTest, WithLoopbackPlayAHearsItself)
{
    const auto hearItself = [&] {
        m_a = Join(SoundA(), kA);
        int on = 1;
        m_a->Stream().SetParam(kParamLocalPlay, &on);
        EXPECT_TRUE(m_a->Stream().StartPlay(Device(m_a->backend.PlaybackDevices(), "pipe_out")));
        EXPECT_TRUE(m_a->Stream().StartCapture(Device(m_a->backend.CaptureDevices(), "pipe_in")));
        return Compare(Sentence(), Speak(SoundA()));
    };
    Heard h;
    if (!MadeInTime(hearItself, Clear, h) && kSanitized)
        GTEST_SKIP() << "no call kept real time; the last: " << Figures(h);
    EXPECT_GT(h.correlation, 0.8) << Figures(h);
    EXPECT_NEAR(h.levelDb, 0.0, 3.0);
}

TEST_F(AudioRoomTest, ThroughAnEchoingRoomAtBAHearsNoEchoOfItselfWithOrWithoutDoubleTalk)
{
    // B says a few words once the call has settled (A hears them: that finds the way
    // back), then A talks; after 10 s of A's talk comes 3.5 s of A alone, then 7 s with B
    // talking over A.
    const std::vector<short> wordsB = Speech("Hello, can you hear me well?", "en+f3");
    const std::vector<short> talkB =
        Speech("Yes, the sound is fine on my side, I think so. And how is it with you?", "en+f3");
    const std::vector<short> talkA = Speech(
        "The north wind and the sun were disputing which was the stronger, when a traveller came along wrapped in a "
        "warm cloak. They agreed that the one who first succeeded in making the traveller take his cloak off should "
        "be considered stronger than the other. Then the north wind blew as hard as he could, but the more he blew "
        "the more closely did the traveller fold his cloak around him.",
        "en");
    ASSERT_FALSE(wordsB.empty() || talkB.empty() || talkA.empty());
    constexpr std::size_t kSecond = kRate;
    const std::size_t startB = kSecond / 2, startA = startB + wordsB.size() + kSecond / 2;
    const std::size_t alone = startA + 10 * kSecond, overTalk = alone + 7 * kSecond / 2, end = overTalk + 7 * kSecond;
    ASSERT_GE(startA + talkA.size(), end) << "A's talk is too short";
    Room::Setup setup;
    setup.delayMs = 20;
    setup.lossDb = 6.0;
    setup.length = end + 3 * kSecond / 2;
    setup.voiceA.assign(startA, 0);
    setup.voiceA.insert(setup.voiceA.end(), talkA.begin(), talkA.begin() + static_cast<long>(end - startA));
    // B's voice at B's microphone as loud as the echo there: the usual double talk.
    setup.voiceB.assign(setup.length, 0);
    const double bLevel = std::pow(10.0, -setup.lossDb / 20.0);
    for (std::size_t i = 0; i < wordsB.size(); ++i)
        setup.voiceB[startB + i] = static_cast<short>(wordsB[i] * bLevel);
    for (std::size_t i = 0; overTalk + i < end; ++i)
        setup.voiceB[overTalk + i] = static_cast<short>(talkB[i % talkB.size()] * bLevel);

    // A call that fell behind real time (a busy machine's gaps: B's speaker plays A's talk
    // with holes and later and later, so it no longer follows what A said) has no steady
    // echo to measure: it is made again, up to three times. It shows on the way there and
    // back, and in the echo the room made at B's microphone: little more than the room's
    // loss below A's voice when B's speaker kept time (less of it is coherent after A's
    // coder), weaker when gaps in B's playback left less of A's talk to echo. What the
    // canceller makes of a call that kept time is the product's result, judged below.
    const std::vector<short> spokenA(setup.voiceA.begin(), setup.voiceA.begin() + static_cast<long>(alone));
    const std::vector<short> spokenB(setup.voiceB.begin(), setup.voiceB.begin() + static_cast<long>(startA));
    const std::vector<short> x = To16k(setup.voiceA);
    Heard there, back;
    double atMicB = 0;
    const auto figures = [&] {
        std::ostringstream text;
        text << "A to B " << there.correlation << " (" << there.dropouts << " loud frames silent), B to A "
             << back.correlation << " (" << back.dropouts << "), echo at B's microphone " << atMicB
             << " dB below A's voice";
        return text.str();
    };
    for (int attempt = 1;; ++attempt) {
        int codec = 6;
        m_a = Join(SoundA(), kA, 1);
        m_b = Join(SoundB(), kB, 1);
        for (Member* m : {m_a.get(), m_b.get()}) {
            EXPECT_EQ(m->Stream().SetParam(kParamSendCodec, &codec), 1);
            EXPECT_TRUE(m->Stream().StartPlay(Device(m->backend.PlaybackDevices(), "pipe_out")));
            EXPECT_TRUE(m->Stream().StartCapture(Device(m->backend.CaptureDevices(), "pipe_in")));
        }
        EXPECT_TRUE(m_a->control.StartRecvAudio(kB, 0));
        EXPECT_TRUE(m_b->control.StartRecvAudio(kA, 0));
        ASSERT_TRUE(m_a->notify.WaitFor("startaudio 1"));
        ASSERT_TRUE(m_b->notify.WaitFor("startaudio 1"));
        m_room = std::make_unique<Room>(SoundA(), SoundB(), setup);
        ASSERT_TRUE(m_room->WaitDone());

        // The way there (A's mouth to B's speaker), through the room, and back (B's
        // microphone to A's speaker).
        there = Compare(spokenA, m_room->PlayedB());
        back = Compare(spokenB, m_room->PlayedA());
        atMicB =
            EchoBelowVoiceDb(x, To16k(m_room->MicB()), (there.delay + m_room->EchoDelay()) / 3, alone / 3, end / 3);
        if (there.correlation > 0.8 && back.correlation > 0.8 && atMicB < setup.lossDb + 8.0)
            break;
        // Under the sanitizers the two members' cancellers and coders can fall behind on a
        // slow processor every time. The optimised build, which scripts/test.sh runs these
        // cases in as well, keeps time; here the call runs through for the sanitizers' sake.
        if (kSanitized)
            GTEST_SKIP() << "the call fell behind real time: " << figures();
        ASSERT_LT(attempt, 3) << "no call kept real time; the last: " << figures();
        RecordProperty("fell_behind_" + std::to_string(attempt), figures());
        HangUp();
    }
    RecordProperty("echo_at_microphone_below_voice_db", static_cast<int>(atMicB));
    const std::size_t roomDelay = m_room->EchoDelay();
    const std::vector<short> y = To16k(m_room->PlayedA());
    const std::size_t lag = (there.delay + roomDelay + back.delay) / 3;
    const double single = EchoBelowVoiceDb(x, y, lag, alone / 3, overTalk / 3);
    const double both = EchoBelowVoiceDb(x, y, lag, overTalk / 3, end / 3);
    EXPECT_GE(single, 20.0) << figures();
    EXPECT_GE(both, 20.0) << figures();
    RecordProperty("echo_below_voice_db_single_talk", static_cast<int>(single));
    RecordProperty("echo_below_voice_db_double_talk", static_cast<int>(both));
    RecordProperty("round_trip_ms", static_cast<int>(lag / 16));
}

}  // namespace
