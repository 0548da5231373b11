// The capture and playback chains: what is sent, what is played, what is recorded.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/testing/TraceCapture.h"
#include "common/testing/WaitUntil.h"
#include "media/audio/AudioBuffer.h"
#include "media/engine/AudioEngine.h"
#include "media/engine/AudioPlayManager.h"
#include "media/engine/DevControlB.h"
#include "media/engine/tests/EngineTestKit.h"
#include "media/sound/NullSoundBackend.h"
#include "media/sound/WavFile.h"
#include "media/sound/WavSoundBackend.h"

using namespace enginetest;

namespace {

// No getter writes this value, so finding it afterwards shows that a failing GetParam left *value
// alone.
constexpr int kUntouchedValue = -4321;

// Collects whatever the send callback receives. It can also feed each frame back as a member's
// packet, so one engine both sends and plays its own voice. The lock is needed because Fn runs on
// the capture thread while the tests read the counts.
struct Sent {
    std::mutex lock;
    std::vector<ST_AUDIO_FRAME> frames;
    std::vector<std::vector<BYTE>> payloads;
    // Where the frames go after they are sent: the engine of the member that hears them.
    CAudioEngine* loopTo = nullptr;
    WORD loopId = 0;

    static int Fn(void* ctx, ST_AUDIO_FRAME* frame)
    {
        auto* self = static_cast<Sent*>(ctx);
        // The facade writes its 6-byte header in front of the payload.
        std::memset(frame->data - 6, 0xAB, 6);
        // The copy becomes a received packet from member loopId. It is inserted before the lock is
        // taken, so the engine's locking never nests inside this lock.
        ST_AUDIO_FRAME received = *frame;
        received.kind = 0;
        received.sourceId = self->loopId;
        if (self->loopTo)
            self->loopTo->InsertPacket(&received);
        std::lock_guard<std::mutex> guard(self->lock);
        self->frames.push_back(*frame);
        // The payload bytes are copied alongside the frame, so later checks do not depend on the
        // frame's data pointer.
        self->payloads.emplace_back(frame->data, frame->data + frame->length);
        // Reports the whole payload as sent.
        return static_cast<int>(frame->length);
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return frames.size();
    }
};

// Keeps each record frame as raw bytes (it may be encoded) and each mix frame as samples. Both
// callbacks return the byte count they were given.
struct Recorded {
    std::vector<std::vector<BYTE>> record;
    std::vector<std::vector<short>> mix;
    static int Record(void* ctx, const void* data, int bytes)
    {
        auto* p = static_cast<const BYTE*>(data);
        static_cast<Recorded*>(ctx)->record.emplace_back(p, p + bytes);
        return bytes;
    }
    static int Mix(void* ctx, const void* pcm, int bytes)
    {
        auto* p = static_cast<const short*>(pcm);
        static_cast<Recorded*>(ctx)->mix.emplace_back(p, p + bytes / 2);
        return bytes;
    }
};

using Engine = EngineRig;

// Also true for an empty vector.
bool AllEqual(const std::vector<short>& v, short value)
{
    for (short s : v)
        if (s != value)
            return false;
    return true;
}

// Raw frames sent to `sent`, played and captured on device 0.
void StartRawSending(CAudioEngine& engine, Sent& sent)
{
    // Setting 107 picks the send codec and setting 10 turns sending on, both before the devices
    // open. The ASSERTs only return from this void helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    for (auto [id, value] : {std::pair{107, 1}, {10, 1}}) {
        int v = value;
        engine.SetParam(static_cast<DWORD>(id), &v);
    }
    ASSERT_EQ(engine.StartPlay(0), 1);
    ASSERT_EQ(engine.StartCapture(0, &sent, &Sent::Fn), 1);
}

// A sound server that can go away: while it is down every stream call fails and nothing
// opens. Its devices are the null ones; the attempts to open one are counted.
class SwitchedSoundBackend : public ISoundBackend {
public:
    const char* Name() const override { return "switched"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override { return m_null.CaptureDevices(); }
    std::vector<SoundDeviceInfo> PlaybackDevices() override { return m_null.PlaybackDevices(); }
    // Every open goes through Open, which counts the attempt and refuses it while the server is
    // down.
    std::unique_ptr<ISoundStream> OpenCapture(int device, int rate, std::string& error) override
    {
        return Open(m_null.OpenCapture(device, rate, error), error);
    }
    std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) override
    {
        return Open(m_null.OpenPlayback(device, rate, error), error);
    }

    std::atomic<bool> down{false};
    std::atomic<int> opens{0};

private:
    class Stream : public ISoundStream {
    public:
        Stream(std::unique_ptr<ISoundStream> inner, SwitchedSoundBackend* owner)
            : m_inner(std::move(inner)), m_owner(owner)
        {}
        // While down, reads and writes fail with -1, which makes a running device fail. ErrorText
        // then gives the text that DeviceFault is expected to carry.
        int Read(short* samples, int count) override { return m_owner->down ? -1 : m_inner->Read(samples, count); }
        int Write(const short* samples, int count) override
        {
            return m_owner->down ? -1 : m_inner->Write(samples, count);
        }
        void Abort() override { m_inner->Abort(); }
        std::string ErrorText() override { return m_owner->down ? "connection lost" : m_inner->ErrorText(); }

    private:
        std::unique_ptr<ISoundStream> m_inner;
        SwitchedSoundBackend* m_owner;
    };

    // Refused attempts are counted too, so the test can see each retry made by the watch thread.
    std::unique_ptr<ISoundStream> Open(std::unique_ptr<ISoundStream> stream, std::string& error)
    {
        ++opens;
        if (down) {
            error = "connection refused";
            return nullptr;
        }
        // A null inner stream, for a device that does not exist, stays null.
        return stream ? std::make_unique<Stream>(std::move(stream), this) : nullptr;
    }

    CNullSoundBackend m_null;
};

}  // namespace

// Each case builds a fresh rig with loopback (setting 9) and speaking (setting 11) as given, plus
// member 7 when the case has one. The expected values are sums of the two constants; for example,
// 1000 + 3000 = 4000 when both the voice and the member are heard.
TEST(AudioEngineChain, RecordCallbackRules)
{
    constexpr short kVoice = 1000;
    constexpr short kMember = 3000;
    const struct {
        bool member, loopback, maySpeak;
        bool recorded;  // any record frame at all
        short value;    // of the last record frame
        const char* why;
    } cases[] = {
        {false, false, true, true, kVoice, "the local voice alone"},
        {false, false, false, false, 0, "nothing to record"},
        {true, false, true, true, kVoice + kMember, "the member and the local voice"},
        {true, false, false, true, kMember, "the member alone"},
        {false, true, true, true, kVoice, "the local voice once, through loopback"},
        {true, true, true, true, kVoice + kMember, "loopback: the voice is not added twice"},
        {true, true, false, true, kVoice + kMember, "loopback plays the voice whether or not one may speak"},
    };
    for (const auto& c : cases) {
        Engine e;
        Recorded rec;
        e.Set(9, c.loopback ? 1 : 0);
        e.Set(11, c.maySpeak ? 1 : 0);
        if (c.member) {
            ASSERT_EQ(e.engine->AddSource(7), 1);
        }
        e.engine->SetRecordCallback(&rec, 1, &Recorded::Record);
        e.engine->SetMixCallback(&rec, &Recorded::Mix);
        for (WORD i = 1; i <= 12; ++i)
            e.Step(kVoice, i, kMember, c.member);
        EXPECT_EQ(!rec.record.empty(), c.recorded) << c.why;
        // Every record frame has a matching mix frame, including the case where neither kind is
        // produced.
        EXPECT_EQ(rec.record.size(), rec.mix.size()) << c.why;
        if (rec.record.empty() || !c.recorded)
            continue;
        // With codec 1 a record frame is 640 bytes, read here as 320 samples.
        std::vector<short> last(320);
        ASSERT_EQ(rec.record.back().size(), 640u) << c.why;
        std::memcpy(last.data(), rec.record.back().data(), 640);
        EXPECT_TRUE(AllEqual(last, c.value)) << c.why << ": " << last[0];
        EXPECT_TRUE(AllEqual(rec.mix.back(), c.value)) << c.why;
    }
}

TEST(AudioEngineChain, RecordMixIsEncodedWithTheRecordCodec)
{
    const struct {
        BYTE codec;
        std::size_t bytes;
    } cases[] = {{1, 640}, {7, 80}, {6, 60}, {200, 640}};
    for (const auto& c : cases) {
        Engine e;
        Recorded rec;
        e.Set(11, 1);
        e.engine->SetRecordCallback(&rec, c.codec, &Recorded::Record);
        for (WORD i = 1; i <= 8; ++i)
            e.Step(1000, i, 0, false);
        ASSERT_FALSE(rec.record.empty()) << int(c.codec);
        EXPECT_EQ(rec.record.back().size(), c.bytes) << int(c.codec);
        // Switched off: no more record frames.
        e.engine->SetRecordCallback(nullptr, 1, nullptr);
        const std::size_t before = rec.record.size();
        // One more step after the callback is cleared must not add a record frame.
        e.Step(1000, 9, 0, false);
        EXPECT_EQ(rec.record.size(), before);
    }
}

TEST(AudioEngineChain, CaptureIsSentWithHeadroomOnlyWhileSendingIsOn)
{
    Engine e;
    Sent sent;
    ASSERT_EQ(e.Set(107, 6), 1);
    e.engine->StartCapture(-1, &sent, &Sent::Fn);  // no such device: the callback stays
    e.Step(1000, 1, 0, false);
    EXPECT_EQ(sent.Count(), 0u);  // sending is off
    e.Set(10, 1);
    for (WORD i = 2; i <= 4; ++i)
        e.Step(1000, i, 0, false);
    // Three steps after sending is turned on give exactly three frames, one per 20 ms block.
    ASSERT_EQ(sent.Count(), 3u);
    std::lock_guard<std::mutex> guard(sent.lock);
    for (const ST_AUDIO_FRAME& f : sent.frames) {
        EXPECT_EQ(f.codecId, 6u);
        EXPECT_EQ(f.fecFrames, 0u);
        EXPECT_EQ(f.length, 60u);
    }
    // The sequences are compared as WORD, so a wrap from 65535 to 0 still counts as the next
    // number.
    EXPECT_EQ(static_cast<WORD>(sent.frames[1].sequence), static_cast<WORD>(sent.frames[0].sequence + 1));
}

TEST(AudioEngineChain, MutedCaptureStopsSendingLoopbackAndMeter)
{
    Engine e;
    Sent sent;
    e.Set(107, 1);
    e.Set(10, 1);
    e.Set(9, 1);
    e.engine->StartCapture(-1, &sent, &Sent::Fn);
    // Setting 8 returns 0 even though it takes effect. While it is on, nothing is sent, loopback
    // plays nothing that reaches 100, and the meter reads 0. Turning it off brings all three back.
    EXPECT_EQ(e.Set(8, 1), 0);
    // The device-level bypass: captured blocks do not even reach the echo canceller.
    for (int i = 0; i < 3; ++i) {
        auto* block = new CAudioBuffer(640);
        // Blocks of the right size are still accepted with 1, although the bypass keeps them out
        // of the front end, whose queue stays empty.
        EXPECT_EQ(e.engine->DevControl().HandleCapAudioData(&block), 1);
        delete block;
    }
    EXPECT_EQ(e.engine->DevControl().FrontEnd().Queued(), 0u);
    std::vector<short> played;
    for (WORD i = 1; i <= 12; ++i) {
        std::vector<short> out = e.Step(20000, i, 0, false);
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_EQ(sent.Count(), 0u);
    EXPECT_EQ(Onset(played, 100), played.size());
    int level = -1;
    // The level is read through setting 101. After twelve loud steps with the bypass off, it must
    // be above 50.
    e.engine->GetParam(101, &level);
    EXPECT_EQ(level, 0);

    e.Set(8, 0);
    for (WORD i = 13; i <= 24; ++i) {
        std::vector<short> out = e.Step(20000, i, 0, false);
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_EQ(sent.Count(), 12u);
    EXPECT_LT(Onset(played, 100), played.size());
    e.engine->GetParam(101, &level);
    EXPECT_GT(level, 50);
}

TEST(AudioEngineChain, DeviceFramesOfAnotherSizeAreDropped)
{
    Engine e;
    Sent sent;
    e.Set(107, 1);
    e.Set(10, 1);
    e.engine->StartCapture(-1, &sent, &Sent::Fn);
    CDevControlB& dev = e.engine->DevControl();
    const struct {
        std::uint32_t bytes;
        bool sent;
    } cases[] = {{639, false}, {320, false}, {641, false}, {640, true}};
    for (const auto& c : cases) {
        // A fresh trace capture per case, so the error text is checked for that size alone.
        qv::test::TraceCapture trace;
        const std::size_t before = sent.Count();
        for (int i = 0; i < 3; ++i) {
            auto* block = new CAudioBuffer(1024);
            block->size = c.bytes;
            std::fill(block->Samples(), block->Samples() + 512, short(500));
            EXPECT_EQ(dev.HandleCapAudioData(&block) != 0, c.sent) << c.bytes;
            delete block;
        }
        EXPECT_EQ(sent.Count() > before, c.sent) << c.bytes;
        EXPECT_EQ(trace.Contains("CAudioManagerBase::HandleCapAudioData dataLen  Size Error!"), !c.sent) << c.bytes;
    }
    // A played block of another size is left unplayed.
    qv::test::TraceCapture trace;
    auto* played = new CAudioBuffer(640);
    played->size = 639;
    // A played block of the wrong size gets 0 back and its size set to 0. Null arguments to the
    // static callback fail before any object is reached.
    EXPECT_EQ(dev.ReadData(&played), 0);
    EXPECT_EQ(played->size, 0u);
    EXPECT_TRUE(trace.Contains("CAudioManagerBase::ReadData dataLen  Size Error!"));
    delete played;
    EXPECT_EQ(CDevControlB::AudioReadCallBack(nullptr, nullptr), 0);
    EXPECT_TRUE(trace.Contains("<CDevControlB::AudioReadCallBack>,Param error"));
}

TEST(AudioEngineChain, CapturedToneIsSentReceivedAndPlayed)
{
    // The microphone's tone goes out through the send callback, comes back as a received
    // member's packets and is played by the speaker.
    Engine e(false);
    Sent sent;
    sent.loopTo = e.engine.get();
    sent.loopId = 9;
    constexpr int kRate = 48000;
    // The microphone gives 0.2 s of silence, then 0.5 s of a 700 Hz tone at 48 kHz, so the onset
    // marks where the tone starts.
    std::vector<short> mic(kRate / 5, 0);
    const std::vector<short> tone = Tone(kRate, 700.0, kRate / 2, 8000.0);
    mic.insert(mic.end(), tone.begin(), tone.end());
    e.backend.SetMicrophone(mic);
    ASSERT_EQ(e.Set(107, 6), 1);
    e.Set(10, 1);
    ASSERT_EQ(e.engine->AddSource(9), 1);
    ASSERT_EQ(e.engine->StartPlay(0), 1);
    ASSERT_EQ(e.engine->StartCapture(0, &sent, &Sent::Fn), 1);
    // Wait for the tone's worth of played sound after its start.
    std::size_t onset = 0;
    ASSERT_TRUE(qv::test::WaitUntil([&] {
        const std::vector<short> played = e.backend.Played();
        onset = Onset(played, 3000);
        // Waits until more than 0.5 s of 48 kHz sound has been played after the onset.
        return onset < played.size() && played.size() - onset > kRate / 2;
    }));
    e.engine->StopCapture();
    e.engine->StopPlay();
    const std::vector<short> played = e.backend.Played();
    // A window well inside the tone: the same tone, within 3 dB.
    const ToneHeard heard = HearTone(played, onset, 0.5, 700.0, kRate, Rms(tone.data(), tone.size()));
    EXPECT_GT(heard.share, 0.9);
    EXPECT_NEAR(heard.db, 0.0, 3.0);
    // More than 20 sends means the capture chain handled more than 20 blocks of 20 ms.
    EXPECT_GT(sent.Count(), 20u);
}

TEST(AudioEngineChain, WavFilesInAndOut)
{
    // The WAV-file sound system: a file as the microphone, a file as the speaker, and
    // no mixer lines (no volume to read or set).
    char folder[] = "/tmp/qvengineXXXXXX";
    // mkdtemp fills in the XXXXXX in place, so folder holds the real path afterwards.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string micPath = std::string(folder) + "/mic.wav", speakerPath = std::string(folder) + "/speaker.wav";
    constexpr int kRate = 48000;
    std::vector<short> mic(kRate / 5, 0);
    const std::vector<short> tone = Tone(kRate, 500.0, kRate / 2, 6000.0);
    mic.insert(mic.end(), tone.begin(), tone.end());
    {
        CWavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(micPath, kRate, error)) << error;
        writer.Write(mic.data(), static_cast<int>(mic.size()));
    }
    CWavSoundBackend wav(micPath, speakerPath);
    AudioEngineEnv env;
    env.backend = &wav;
    CAudioEngine engine(env);
    Sent sent;
    sent.loopTo = &engine;
    sent.loopId = 9;
    // Codec 7 is used for sending, and sending is turned on before the devices start.
    for (auto [id, value] : {std::pair{4, 0}, {107, 7}, {10, 1}}) {
        int v = value;
        engine.SetParam(static_cast<DWORD>(id), &v);
    }
    ASSERT_EQ(engine.AddSource(9), 1);
    ASSERT_EQ(engine.StartPlay(0), 1);
    ASSERT_EQ(engine.StartCapture(0, &sent, &Sent::Fn), 1);
    // With the WAV sound system, reading the speaker volume, the microphone volume or the mute
    // fails and leaves the value as it was.
    for (DWORD id : {5u, 6u, 7u}) {
        int v = kUntouchedValue;
        EXPECT_EQ(engine.GetParam(id, &v), 0) << id;
        EXPECT_EQ(v, kUntouchedValue) << id;
    }
    WavData played;
    std::size_t onset = 0;
    ASSERT_TRUE(qv::test::WaitUntil([&] {
        std::string error;
        // A failed read of the speaker file just counts as "not yet".
        if (!ReadWavFile(speakerPath, played, error))
            return false;
        onset = Onset(played.samples, 2000);
        return onset < played.samples.size() && played.samples.size() - onset > kRate / 2;
    }));
    engine.StopCapture();
    engine.StopPlay();
    // The speaker file keeps the 48 kHz rate of the microphone file.
    EXPECT_EQ(played.rate, kRate);
    const ToneHeard heard = HearTone(played.samples, onset, 0.5, 500.0, kRate, Rms(tone.data(), tone.size()));
    EXPECT_GT(heard.share, 0.9);
    EXPECT_NEAR(heard.db, 0.0, 3.0);
    // The temporary files go first, then their folder.
    std::remove(micPath.c_str());
    std::remove(speakerPath.c_str());
    rmdir(folder);
}

// The null sound system runs both chains on device 0 until at least five frames are sent. Device 3
// does not exist there, so both starts give 0.
TEST(AudioEngineChain, NullDevicesRunTheChains)
{
    CNullSoundBackend null;
    AudioEngineEnv env;
    env.backend = &null;
    CAudioEngine engine(env);
    Sent sent;
    ASSERT_NO_FATAL_FAILURE(StartRawSending(engine, sent));
    EXPECT_TRUE(qv::test::WaitUntil([&] { return sent.Count() >= 5; }));
    engine.StopCapture();
    engine.StopPlay();
    EXPECT_EQ(engine.StartCapture(3, &sent, &Sent::Fn), 0);  // no such device
    EXPECT_EQ(engine.StartPlay(3), 0);
}

TEST(AudioEngineChain, SettingsAndMembersChangeWhileTheDevicesRun)
{
    // The client's threads change settings, members and callbacks while the device
    // threads run both chains; the chains keep going and everything stops cleanly.
    EngineRig e(false);
    Sent sent;
    sent.loopTo = e.engine.get();
    sent.loopId = 9;
    Recorded rec;
    e.backend.SetMicrophone(Tone(48000, 400.0, 48000 * 5, 5000.0));
    e.Set(107, 6);
    e.Set(10, 1);
    e.Set(11, 1);
    ASSERT_EQ(e.engine->StartPlay(0), 1);
    ASSERT_EQ(e.engine->StartCapture(0, &sent, &Sent::Fn), 1);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return sent.Count() >= 3; }));
    std::size_t before = sent.Count();
    for (int i = 0; i < 60; ++i) {
        // Settings change with different periods on each of the 60 rounds: noise 1 to 5, where 5
        // is off, and gain profile 0 to 3, where 0 is off. Member 9 is added or removed and the
        // callbacks are switched at the same time.
        e.Set(1, 1 + i % 5);
        e.Set(3, i % 4);
        e.Set(2, i % 2);
        e.Set(9, i % 2);
        e.Set(104, i % 3);
        if (i % 2 == 0)
            e.engine->AddSource(9);
        else
            e.engine->RemoveSource(9);
        if (i % 3 == 0)
            e.engine->SetRecordCallback(&rec, static_cast<BYTE>(i % 2 ? 7 : 1), &Recorded::Record);
        else
            e.engine->SetRecordCallback(nullptr, 1, nullptr);
        e.engine->SetMixCallback(i % 2 ? nullptr : &rec, i % 2 ? nullptr : &Recorded::Mix);
        int level = 0;
        e.engine->GetParam(101, &level);
        e.engine->GetParam(102, &level);
        e.engine->GetSourceLevel(9);
        if (i % 20 == 0) {
            // Sending goes on through the changes.
            EXPECT_TRUE(qv::test::WaitUntil([&] { return sent.Count() > before; }));
            before = sent.Count();
        }
    }
    EXPECT_TRUE(qv::test::WaitUntil([&] { return sent.Count() > before; }));
    // The callbacks are cleared before the devices stop.
    e.engine->SetRecordCallback(nullptr, 1, nullptr);
    e.engine->SetMixCallback(nullptr, nullptr);
    e.engine->StopCapture();
    e.engine->StopPlay();
}

TEST(AudioEngineChain, DevicesThatBreakAreOpenedAgainEverySecondOfTheEngineClockUntilTheyOpen)
{
    // Trace of the opens: the fault is seen at tick 1000, so retries fall due at 2000 and 3000 and
    // fail while the server is down. The retry at 4000 succeeds, giving 2 + 2 + 2 = 6 opens after
    // the start.
    qv::ManualClock clock{1000};
    SwitchedSoundBackend sound;
    LineState mic, speaker;
    AudioEngineEnv env;
    env.backend = &sound;
    env.clock = &clock;
    env.makeVolumeIn = [&mic] { return std::make_unique<MemoryVolumeIn>(&mic); };
    env.makeVolumeOut = [&speaker] { return std::make_unique<MemoryVolumeOut>(&speaker); };
    CAudioEngine engine(env);
    CDevControlB& dev = engine.DevControl();
    Sent sent;
    ASSERT_NO_FATAL_FAILURE(StartRawSending(engine, sent));
    const int opened = sound.opens;

    sound.down = true;
    // The watch thread notices both failed streams and records the stream's error text.
    ASSERT_TRUE(qv::test::WaitUntil(
        [&] { return dev.DeviceFault(true) == "connection lost" && dev.DeviceFault(false) == "connection lost"; }));
    // One attempt for each device per second of the engine's clock, failing while the
    // server is down.
    for (int round = 1; round <= 2; ++round) {
        // Advancing the manual clock by kRetryMs makes both retries due. The watch thread notices
        // within its real-time poll of kWatchMs.
        clock.Advance(CDevControlB::kRetryMs);
        ASSERT_TRUE(qv::test::WaitUntil([&] { return sound.opens == opened + 2 * round; })) << sound.opens;
    }
    // Refused reopens leave the count at 0 and keep the fault text.
    EXPECT_EQ(dev.Reopened(true), 0);
    EXPECT_EQ(dev.DeviceFault(true), "connection lost");

    sound.down = false;
    clock.Advance(CDevControlB::kRetryMs);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return dev.Reopened(true) == 1 && dev.Reopened(false) == 1; }));
    // A successful reopen clears both faults.
    EXPECT_EQ(dev.DeviceFault(true), "");
    EXPECT_EQ(dev.DeviceFault(false), "");
    EXPECT_EQ(sound.opens, opened + 6);
    const std::size_t before = sent.Count();
    // Sending resumes on the reopened capture.
    EXPECT_TRUE(qv::test::WaitUntil([&] { return sent.Count() >= before + 5; }));
    engine.StopCapture();
    engine.StopPlay();
}
