// Mouth-to-ear latency between two members through the reference audio/video server on
// loopback, each on a private PulseAudio server, with both engines set up as the client
// sets them up by default: from a tone burst entering A's microphone (its server's pipe
// source, fed at the pace of A's own pipe sink) to the burst leaving B's speaker (its
// server's pipe sink, timed by the system clock). Both ends are timed on one clock: the mouth when the burst's
// first chunk goes into the pipe, the ear when its first loud sample comes out of the
// sink's pipe (the time of that read plus the sample's place in it; the sink writes at
// most half a millisecond ahead of what it plays).
//
// Each iteration is one burst; its latency is the iteration time. Counters: median and
// p95 in ms of the call, and where the median goes: to B's mix (A's capture chain, the send path, the
// server and B's jitter buffer, up to the frame B's engine hands its playback device) and
// from there to the ear (B's playback device and sound server). by_index_median_ms is the
// same call read off sample positions alone (both pipes taken to run in step).
// The arguments: the FEC level (0, and 2 as the client uses without "high loss"), and
// legacy 1 for the playback stream attributes the client asked for before (which held the
// sound server's sink at its latency floor), to compare with today's.
//
// What stands on the way (20 ms frames): A's capture block; the echo front end's pairing
// (the near frame waits for a played frame, then one more frame) and its filter bank; the
// noise suppressor's overlap; the coder's overlap; B's jitter buffer (three packets before
// a talk spurt plays, or the first FEC group) and the phase of B's playback tick; B's
// playback stream (one block queued when the mix is made) and the sound server's sink.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/control/MediaControl.h"
#include "media/control/bench/MemberBench.h"
#include "media/sound/PulseSoundBackend.h"
#include "media/sound/tests/PrivatePulseServer.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/media/AVServer.h"

namespace {

using namespace memberbench;

constexpr WORD kA = 0x104;
constexpr WORD kB = 0x108;
constexpr int kRate = PrivatePulseServer::kRate;
constexpr std::size_t kChunk = kRate / 50;  // 20 ms, the feeding thread's step
// As the outside measurement: 100 ms of 1 kHz every second, so that silence suppression
// stops the stream between bursts as it does between words.
constexpr std::size_t kPeriod = kRate;
constexpr std::size_t kBurst = kRate / 10;
constexpr int kBursts = 30;
constexpr int kDriftBursts = 600;  // ten minutes
constexpr short kAmplitude = 10000;
constexpr int kHeard = 3000;  // a played sample this loud is the burst

int Device(const std::vector<SoundDeviceInfo>& list, const char* name)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Where the bursts are: when each went into the microphone, when B's engine mixed it, and
// where it came out of the speaker.
struct Bursts {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<double> fedMs;     // wall clock of each burst's first sample into the pipe
    std::vector<double> mixedMs;   // wall clock of the B frame that first carries it
    std::deque<double> latencies;  // mouth to ear, not yet taken by an iteration
    std::vector<double> toMix;     // mouth to B's mix
    std::vector<double> byIndex;   // mouth to ear read off sample positions alone
    bool loudMix = false;          // B's last mixed frame carried the burst
};

// B's played mix, frame by frame on its playback thread.
int OnMix(void* ctx, const void* pcm, int bytes)
{
    auto* bursts = static_cast<Bursts*>(ctx);
    const auto* v = static_cast<const short*>(pcm);
    bool now = false;
    for (int i = 0; i < bytes / 2 && !now; ++i)
        now = std::abs(v[i]) > kHeard;
    std::lock_guard guard(bursts->lock);
    if (now && !bursts->loudMix) {
        if (bursts->mixedMs.size() < bursts->fedMs.size()) {
            bursts->mixedMs.push_back(NowMs());
            bursts->toMix.push_back(bursts->mixedMs.back() - bursts->fedMs[bursts->mixedMs.size() - 1]);
        }
    }
    bursts->loudMix = now;
    return bytes;
}

// Feeds A's microphone and follows B's speaker until stopped.
void Run(PrivatePulseServer& mouth, PrivatePulseServer& ear, Bursts& bursts, const std::atomic<bool>& stop)
{
    const int fd = open((mouth.Folder() + "/source.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const std::size_t start = ear.Played().size();
    std::size_t from = start;
    std::size_t heardAt = 0;         // samples of the speaker's time line seen so far
    std::size_t quietSince = 0;      // the speaker has been below kHeard since this sample
    std::vector<std::size_t> fedAt;  // where each burst starts on the time line
    std::size_t heard = 0;           // bursts up to this one have been heard
    std::vector<short> chunk(kChunk);
    // The microphone runs on the clock of the speaker beside it, as one sound card's
    // converters do: A's pipe speaker, whose timer runs a little fast of the system clock.
    // Fed by the system clock instead, A's captured and played frames would slide against
    // each other and the echo front end's pairing would jump by a frame every half minute.
    const std::size_t mouthStart = mouth.PlayedCount();
    auto next = std::chrono::steady_clock::now();
    for (std::size_t n = 0; !stop; n += kChunk) {
        for (std::size_t i = 0; i < kChunk; ++i) {
            const std::size_t t = (n + i) % kPeriod;
            const std::size_t burst = (n + i) / kPeriod;
            chunk[i] =
                burst >= 1 && t < kBurst
                    ? static_cast<short>(kAmplitude * std::sin(2 * M_PI * 1000.0 * static_cast<double>(t) / kRate))
                    : 0;
        }
        if (n % kPeriod == 0 && n > 0) {
            std::lock_guard guard(bursts.lock);
            fedAt.push_back(n);
            bursts.fedMs.push_back(NowMs());
        }
        if (write(fd, chunk.data(), kChunk * 2) != static_cast<ssize_t>(kChunk * 2))
            break;
        const std::vector<short> played = ear.PlayedFrom(from);
        from += played.size();
        for (short s : played) {
            if (std::abs(s) > kHeard) {
                // A burst starts after 200 ms of quiet; it is the last one fed before it
                // came out (the delay stays under a burst period), so a burst that never
                // comes out does not shift the rest.
                if (heardAt - quietSince > kRate / 5) {
                    std::lock_guard guard(bursts.lock);
                    // The burst reaches the ear when its first loud sample leaves the
                    // speaker's pipe; it entered the mouth when its first chunk went in.
                    const double earMs = ear.PlayedAtMs(start + heardAt);
                    std::size_t burst = 0;
                    while (burst < fedAt.size() && bursts.fedMs[burst] < earMs)
                        ++burst;
                    if (burst > 0 && burst > heard && earMs > 0) {
                        heard = burst;
                        bursts.latencies.push_back(earMs - bursts.fedMs[burst - 1]);
                        bursts.byIndex.push_back(static_cast<double>(heardAt - fedAt[burst - 1]) * 1000.0 / kRate);
                        bursts.changed.notify_all();
                    }
                }
                quietSince = heardAt + 1;
            }
            ++heardAt;
        }
        // The system clock stands in while A's speaker does not play.
        next += std::chrono::milliseconds(20);
        if (mouth.WaitPlayed(mouthStart + n + kChunk, 200))
            next = std::chrono::steady_clock::now();
        else
            std::this_thread::sleep_until(next);
    }
    close(fd);
}

void BM_MouthToEar(benchmark::State& state)
{
    PrivatePulseServer soundA, soundB;
    std::string error;
    if (!PrivatePulseServer::Available() || !soundA.Start(error) || !soundB.Start(error)) {
        state.SkipWithError(("no private sound server: " + error).c_str());
        return;
    }
    qtcpc_Startup();
    CAVServer server;
    if (!server.Start({})) {
        state.SkipWithError("server did not start");
        return;
    }
    QuietNotify na, nb;
    Bursts bursts;
    std::vector<double> samples;
    {
        const auto buffering =
            state.range(1) != 0 ? CPulseSoundBackend::Buffering::Floor : CPulseSoundBackend::Buffering::Lean;
        CPulseSoundBackend soundOfA(soundA.ServerAddress(), buffering), soundOfB(soundB.ServerAddress(), buffering);
        CMediaControl a, b;
        AudioEngineEnv envA, envB;
        envA.backend = &soundOfA;
        envB.backend = &soundOfB;
        a.GetAudioStream()->SetEngineEnv(envA);
        b.GetAudioStream()->SetEngineEnv(envB);
        if (!JoinBoth(a, b, na, nb, kA, kB, server.Port())) {
            state.SkipWithError("no UDP link");
            return;
        }
        // Both engines as the client sets them up by default (its device settings):
        // G.722.1 24 kbit/s, noise suppression, echo cancellation and silence suppression
        // on, the FEC level under test (the client's default is 2). The microphone-level
        // control stays off so that the fed level stays as it is.
        for (CMediaControl* m : {&a, &b}) {
            int codec = 6, on = 1, off = 0, fec = static_cast<int>(state.range(0));
            m->GetAudioStream()->SetParam(107, &codec);
            m->GetAudioStream()->SetParam(1, &on);
            m->GetAudioStream()->SetParam(2, &on);
            m->GetAudioStream()->SetParam(103, &on);
            m->GetAudioStream()->SetParam(104, &fec);
            m->GetAudioStream()->SetParam(4, &off);
        }
        b.GetAudioStream()->SetCaptureDataCallback(&bursts, &OnMix);
        // Both play, as in a call: A's echo front end pairs its captured frames with the
        // frames it plays.
        a.GetAudioStream()->StartPlay(Device(soundOfA.PlaybackDevices(), "pipe_out"));
        b.GetAudioStream()->StartPlay(Device(soundOfB.PlaybackDevices(), "pipe_out"));
        a.GetAudioStream()->StartCapture(Device(soundOfA.CaptureDevices(), "pipe_in"));
        b.StartRecvAudio(kA, 0);
        if (!na.WaitSendingAudio()) {
            state.SkipWithError("A does not send audio");
            return;
        }
        std::atomic<bool> stop{false};
        std::thread feed(Run, std::ref(soundA), std::ref(soundB), std::ref(bursts), std::cref(stop));
        TakeLatencies(state, bursts.lock, bursts.changed, bursts.latencies, samples,
                      "no burst came out of B's speaker");
        stop = true;
        feed.join();
        b.GetAudioStream()->SetCaptureDataCallback(nullptr, nullptr);
        b.Uninit();
        a.Uninit();
    }
    server.Stop();
    qtcpc_Cleanup();
    const double median = ReportLatencies(state, samples);
    if (!samples.empty())
        state.counters["min_ms"] = *std::min_element(samples.begin(), samples.end());
    std::lock_guard guard(bursts.lock);
    const double toMix = Percentile(bursts.toMix, 0.5);
    state.counters["to_mix_median_ms"] = toMix;
    state.counters["mix_to_ear_median_ms"] = median - toMix;
    state.counters["by_index_median_ms"] = Percentile(bursts.byIndex, 0.5);
    if (samples.size() >= 20) {
        // How far the delay strays from where the call started.
        const double start = Percentile(std::vector<double>(samples.begin(), samples.begin() + 10), 0.5);
        double stray = 0;
        int near = 0;
        for (double ms : samples) {
            stray = std::max(stray, std::abs(ms - start));
            near += std::abs(ms - start) <= 20.0;
        }
        state.counters["within_frame_pct"] = 100.0 * near / static_cast<double>(samples.size());
        state.counters["start_ms"] = start;
        state.counters["end_ms"] = Percentile(std::vector<double>(samples.end() - 10, samples.end()), 0.5);
        state.counters["max_from_start_ms"] = stray;
    }
}

// Each call settles into its own phase between the devices' 20 ms clocks and the jitter
// buffer: three calls, each reported, and their median.
BENCHMARK(BM_MouthToEar)
    ->ArgNames({"fec", "legacy"})
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(kBursts)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Ten minutes of one call, for the drift of the delay; run only when QV_BENCH_DRIFT is set.
const bool g_drift =
    std::getenv("QV_BENCH_DRIFT") != nullptr && benchmark::RegisterBenchmark("BM_MouthToEarDrift", BM_MouthToEar)
                                                        ->ArgNames({"fec", "legacy"})
                                                        ->Args({0, 0})
                                                        ->Args({2, 0})
                                                        ->Iterations(kDriftBursts)
                                                        ->UseManualTime()
                                                        ->Unit(benchmark::kMillisecond) != nullptr;

}  // namespace
