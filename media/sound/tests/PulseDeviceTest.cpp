// The devices on a real PulseAudio server of the test's own: lists, capture from its
// pipe source, playback into its pipe sink, and a server that dies under a capture.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/sound/AudioCapture.h"
#include "media/sound/AudioPlayer.h"
#include "media/sound/PulseSoundBackend.h"
#include "media/sound/tests/PulseServerTest.h"
#include "media/sound/tests/EngineBlocks.h"
#include "media/sound/tests/Tone.h"

namespace {

std::size_t Onset(const std::vector<short>& v)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] > 2000 || v[i] < -2000)
            return i;
    }
    return v.size();
}

class PulseDeviceTest : public PulseServerTest {
protected:
    void StartOnPipeSource(CAudioCapture& capture, EngineBlocks& engine, int& device)
    {
        device = IndexOf(m_backend.CaptureDevices(), "pipe_in");
        ASSERT_GE(device, 0);
        capture.SetCallback(&engine, &EngineBlocks::OnCaptured);
        ASSERT_TRUE(capture.StartCapture(device, &m_format, 640));
    }

    // A playback stream on the named sink at the server's rate; null, and the test failed, when
    // there is none.
    std::unique_ptr<ISoundStream> OpenPlaybackOn(const std::string& sink)
    {
        const int device = IndexOf(m_backend.PlaybackDevices(), sink);
        if (device < 0) {
            ADD_FAILURE() << "no sink " << sink;
            return nullptr;
        }
        std::string error;
        std::unique_ptr<ISoundStream> stream = m_backend.OpenPlayback(device, PrivatePulseServer::kRate, error);
        if (!stream)
            ADD_FAILURE() << error;
        return stream;
    }

    const WAVEFORMATEX m_format;
};

TEST_F(PulseDeviceTest, ListsTheServersSourcesAndSinks)
{
    const std::vector<SoundDeviceInfo> sources = m_backend.CaptureDevices();
    const std::vector<SoundDeviceInfo> sinks = m_backend.PlaybackDevices();
    EXPECT_GE(IndexOf(sources, "pipe_in"), 0);
    EXPECT_EQ(IndexOf(sources, "null_out.monitor"), -1);  // no monitors among microphones
    EXPECT_GE(IndexOf(sinks, "null_out"), 0);
    EXPECT_GE(IndexOf(sinks, "pipe_out"), 0);
    for (const SoundDeviceInfo& d : sinks)
        EXPECT_FALSE(d.description.empty()) << d.name;
    EXPECT_TRUE(CPulseSoundBackend::ServerAnswers());
    std::string error;
    EXPECT_EQ(m_backend.OpenCapture(static_cast<int>(sources.size()), 48000, error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(PulseDeviceTest, CaptureGivesWhatThePipeSourceGets)
{
    EngineBlocks engine;
    CAudioCapture capture(&m_backend);
    int device = -1;
    ASSERT_NO_FATAL_FAILURE(StartOnPipeSource(capture, engine, device));
    const std::vector<short> tone = MakeTone(PrivatePulseServer::kRate, 700.0, PrivatePulseServer::kRate / 2);
    m_server.FeedSource(tone);
    const std::vector<short> want = Convert(tone, 48000, 16000);
    ASSERT_TRUE(engine.WaitCaptured(want.size() - 640));
    capture.Stop();
    EXPECT_FALSE(capture.Failed()) << capture.ErrorText();
    std::lock_guard<std::mutex> guard(engine.lock);
    // Aligned on the tone's start (silence may come before it), the samples agree.
    const std::size_t onset = Onset(engine.got);
    ASSERT_LT(onset, engine.got.size());
    ASSERT_GE(onset, Onset(want));
    const std::vector<short> aligned(engine.got.begin() + static_cast<long>(onset - Onset(want)), engine.got.end());
    // A moment without CPU on a loaded machine can lose a piece of what the source took in,
    // which shifts the rest; each stretch of the tone must still arrive unchanged.
    EXPECT_GE(CleanStretches(want, aligned, 1000, 1000, 5, 800), 3) << "of 5 stretches";
}

TEST_F(PulseDeviceTest, PlaybackLandsInThePipeSink)
{
    const int device = IndexOf(m_backend.PlaybackDevices(), "pipe_out");
    ASSERT_GE(device, 0);
    EngineBlocks engine;
    engine.source = MakeTone(16000, 500.0, 4800);  // 300 ms
    CAudioPlayer player(&m_backend);
    ASSERT_TRUE(player.Start(device, &m_format, 640));
    player.SetCallback(&EngineBlocks::OnPlayed, &engine);
    const std::vector<short> want = Convert(engine.source, 16000, 48000);
    // Played silence comes first; wait until the tone and a little after it are through.
    std::size_t onset = 0;
    ASSERT_TRUE([&] {
        for (int round = 0; round < 100; ++round) {
            const std::vector<short> played = m_server.Played();
            onset = Onset(played);
            if (onset < played.size() && played.size() >= onset + want.size())
                return true;
            m_server.WaitPlayed(played.size() + 4800, 1000);
        }
        return false;
    }());
    player.Stop();
    EXPECT_FALSE(player.Failed()) << player.ErrorText();
    const std::vector<short> played = m_server.Played();
    const std::vector<short> aligned(played.begin() + static_cast<long>(onset) - static_cast<long>(Onset(want)),
                                     played.end());
    // A moment without CPU on a loaded machine can leave a gap in what the server played,
    // which shifts the rest; each stretch of the tone must still arrive unchanged.
    EXPECT_GE(CleanStretches(want, aligned, 2000, 1800, 5, 2400), 3) << "of 5 stretches";
}

// A player that keeps pictures in step with its sound asks the stream how long a sample
// written now takes to be heard: the answer must not promise the sound later than it comes.
TEST_F(PulseDeviceTest, PlaybackDelayIsNoLongerThanTheSoundTakesToComeOut)
{
    std::unique_ptr<ISoundStream> stream = OpenPlaybackOn("pipe_out");
    ASSERT_TRUE(stream);
    constexpr int kBlock = PrivatePulseServer::kRate / 50;
    const std::vector<short> silence(kBlock, 0);
    // Silence until the server has told the stream where playback stands (each write
    // waits for room, so this runs at the sink's pace).
    int delay = -1;
    for (int block = 0; block < 500 && delay < 0; ++block) {
        ASSERT_EQ(stream->Write(silence.data(), kBlock), kBlock) << stream->ErrorText();
        delay = stream->DelayMs();
    }
    ASSERT_GE(delay, 0) << "the stream never knew its delay";
    const std::vector<short> tone = MakeTone(PrivatePulseServer::kRate, 1000.0, 5 * kBlock);
    ASSERT_EQ(stream->Write(tone.data(), kBlock), kBlock) << stream->ErrorText();
    // The clock first: a pause before the question makes the answer smaller, not larger.
    const double writtenMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    delay = stream->DelayMs();
    ASSERT_EQ(stream->Write(tone.data() + kBlock, 4 * kBlock), 4 * kBlock) << stream->ErrorText();
    // Not what a deep queue would hold. (How little it may be depends on where the
    // server's interpolated clock stands: the check that matters follows.)
    EXPECT_GE(delay, 0);
    EXPECT_LE(delay, 200);
    std::size_t onset = 0;
    ASSERT_TRUE([&] {
        for (int round = 0; round < 100; ++round) {
            const std::vector<short> played = m_server.Played();
            onset = Onset(played);
            if (onset < played.size())
                return true;
            m_server.WaitPlayed(played.size() + 960, 1000);
        }
        return false;
    }());
    // The block's first sample is heard a block before its last; 5 ms for the server's
    // estimate between its timing reports.
    EXPECT_GE(m_server.PlayedAtMs(onset), writtenMs + delay - 20 - 5);
}

// What the server makes of a stream's buffer request, from its log: "Final latency T ms =
// a ms + 2*m ms + d ms" for playback (d the sink's own latency), "T ms = f ms + d ms" for
// capture (d the source's).
struct FinalLatency {
    double total = -1;
    double device = -1;
};

FinalLatency ReadFinalLatency(PrivatePulseServer& server, bool capture, std::size_t from)
{
    const std::size_t at = server.WaitLog("Final latency ", from);
    FinalLatency got;
    if (at == std::string::npos)
        return got;
    server.WaitLog(" ms\n", at);
    const std::string line = server.Log().substr(at);
    double a = 0, m = 0;
    const int fields =
        capture ? std::sscanf(line.c_str(), "Final latency %lf ms = %lf ms + %lf ms", &got.total, &a, &got.device)
                : std::sscanf(line.c_str(), "Final latency %lf ms = %lf ms + 2*%lf ms + %lf ms", &got.total, &a, &m,
                              &got.device);
    if (fields != (capture ? 3 : 4))
        return FinalLatency{};
    return got;
}

struct LatencyCase {
    const char* name;
    bool capture;
    const char* device;
};

void PrintTo(const LatencyCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamLatencyTest : public PulseDeviceTest, public ::testing::WithParamInterface<LatencyCase> {};

// A stream leaves the server's device a latency of several milliseconds, not the server's
// floor of half a millisecond (at which it wakes thousands of times a second): playback
// the 5 ms the device needs on top of the two blocks it has always held (41 ms with the
// floor), capture a block and the source's own.
TEST_P(StreamLatencyTest, LeavesTheDeviceSeveralMilliseconds)
{
    const LatencyCase& c = GetParam();
    if (c.capture) {
        // A source that takes the latency it is asked for, as a sound card's does.
        ASSERT_EQ(m_server.Pactl("load-module module-remap-source master=null_out.monitor source_name=mic"), 0);
    }
    // The attributes a client asks for by default.
    CPulseSoundBackend pulse;
    const int device = IndexOf(c.capture ? pulse.CaptureDevices() : pulse.PlaybackDevices(), c.device);
    ASSERT_GE(device, 0);
    const std::size_t from = m_server.Log().size();
    std::string error;
    std::unique_ptr<ISoundStream> stream = c.capture ? pulse.OpenCapture(device, CAudioPlayer::kDeviceRate, error)
                                                     : pulse.OpenPlayback(device, CAudioPlayer::kDeviceRate, error);
    ASSERT_TRUE(stream) << error;
    const FinalLatency got = ReadFinalLatency(m_server, c.capture, from);
    ASSERT_GE(got.total, 0) << m_server.Log().substr(from);
    EXPECT_GE(got.device, 5.0) << m_server.Log().substr(from);
    EXPECT_LE(got.total, c.capture ? 40.0 : 45.0) << m_server.Log().substr(from);
    // The device's share does not come out of the stream's own two blocks: a player refills
    // one when one has room, and the other is what it has in hand until then.
    if (!c.capture) {
        EXPECT_GE(got.total - got.device, 40.0) << m_server.Log().substr(from);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamLatencyTest,
                         ::testing::Values(LatencyCase{"PlaybackOnNullSink", false, "null_out"},
                                           LatencyCase{"PlaybackOnPipeSink", false, "pipe_out"},
                                           LatencyCase{"Capture", true, "mic"}),
                         [](const ::testing::TestParamInfo<LatencyCase>& info) { return info.param.name; });

// A player refills a block when a block has room; the server must ask for room when a
// whole block is missing, not later, or the stream holds less than a block then (requests
// of a size the device's takes do not add up to a block at once).
class PlaybackMarginTest : public StreamLatencyTest {};

TEST_P(PlaybackMarginTest, StillHoldsABlockWhenItAsksForOne)
{
    const LatencyCase& c = GetParam();
    std::unique_ptr<ISoundStream> stream = OpenPlaybackOn(c.device);
    ASSERT_TRUE(stream);
    constexpr int kBlock = PrivatePulseServer::kRate / 50;
    const std::vector<short> silence(kBlock, 0);
    std::vector<int> held;
    for (int i = 0; i < 60; ++i) {
        if (i > 0) {
            ASSERT_EQ(stream->WaitForRoom(kBlock), 1) << stream->ErrorText();
        }
        // The first blocks fill the stream; from then on each waits for the room of one.
        if (i >= 10)
            held.push_back(stream->DelayMs());
        ASSERT_EQ(stream->Write(silence.data(), kBlock), kBlock) << stream->ErrorText();
    }
    std::sort(held.begin(), held.end());
    EXPECT_GE(held[held.size() / 2], 18) << "median of the stream's delay when it asked for a block";
}

INSTANTIATE_TEST_SUITE_P(Streams, PlaybackMarginTest,
                         ::testing::Values(LatencyCase{"OnNullSink", false, "null_out"},
                                           LatencyCase{"OnPipeSink", false, "pipe_out"}),
                         [](const ::testing::TestParamInfo<LatencyCase>& info) { return info.param.name; });

// A playback stream that is not fed runs dry, and says so: the count a call's figures read.
TEST_F(PulseDeviceTest, PlaybackThatRunsDryCountsIt)
{
    std::unique_ptr<ISoundStream> stream = OpenPlaybackOn("pipe_out");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Underflows(), 0);
    // Three blocks start playback; what the sink takes after them is not there.
    constexpr int kBlock = PrivatePulseServer::kRate / 50;
    const std::vector<short> tone = MakeTone(PrivatePulseServer::kRate, 1000.0, 3 * kBlock);
    const std::size_t before = m_server.PlayedCount();
    ASSERT_EQ(stream->Write(tone.data(), 3 * kBlock), 3 * kBlock) << stream->ErrorText();
    // The sink goes on playing silence after the tone; once it has, the stream has run dry.
    ASSERT_TRUE(m_server.WaitPlayed(before + 6 * kBlock, 20000));
    for (int round = 0; round < 100 && stream->Underflows() == 0; ++round)
        m_server.WaitPlayed(m_server.PlayedCount() + kBlock, 1000);
    EXPECT_GE(stream->Underflows(), 1);
}

TEST_F(PulseDeviceTest, ServerGoingAwayEndsCaptureAndARestartedOneIsFoundAgain)
{
    EngineBlocks engine;
    CAudioCapture capture(&m_backend);
    int device = -1;
    ASSERT_NO_FATAL_FAILURE(StartOnPipeSource(capture, engine, device));
    m_server.FeedSource(MakeTone(48000, 300.0, 9600));
    ASSERT_TRUE(engine.WaitCaptured(1600));

    m_server.Kill();
    ASSERT_TRUE(capture.WaitEnded(20000));
    EXPECT_TRUE(capture.Failed());
    EXPECT_FALSE(capture.ErrorText().empty());
    capture.Stop();
    // Nothing there: the next start fails cleanly.
    EXPECT_FALSE(capture.StartCapture(device, &m_format, 640));

    std::string error;
    ASSERT_TRUE(m_server.Start(error)) << error;
    ASSERT_TRUE(capture.StartCapture(device, &m_format, 640));
    const std::size_t before = engine.Captured();
    m_server.FeedSource(MakeTone(48000, 300.0, 9600));
    EXPECT_TRUE(engine.WaitCaptured(before + 1600));
    capture.Stop();
    EXPECT_FALSE(capture.Failed()) << capture.ErrorText();
}

}  // namespace
