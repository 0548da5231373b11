// Cost, delay and echo left by the capture chain, and cost and quality of the rate
// converter, beside well-known peers: the WebRTC audio processing module set to the same
// work (echo canceller, noise suppressor, gain control), libsamplerate (fastest and best
// sinc) and the speexdsp resampler. Prints the comparisons first, then runs the timed
// benchmarks.

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "media/audio/AgcAns.h"
#include "media/audio/AudioBuffer.h"
#include "media/audio/EchoFrontEnd.h"
#include "media/audio/MixerLine.h"
#include "media/audio/Resampler.h"
#include "media/audio/bench/ThreadCpu.h"
#include "media/audio/tests/CaptureChain.h"
#include "media/audio/tests/Coherence.h"
#include "media/audio/tests/Signals.h"
#include "media/audio/tests/Speech.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
using audiotest::CoherentPower;
constexpr int kRate = 16000;
constexpr int kFrame = 320;
constexpr int kSeconds = 12;

std::vector<double> Room(std::mt19937& rng, int delaySamples, double direct, double decaySamples, int tail)
{
    std::vector<double> h(static_cast<std::size_t>(delaySamples + tail), 0.0);
    std::normal_distribution<double> g(0.0, 1.0);
    h[static_cast<std::size_t>(delaySamples)] = direct;
    for (int i = 1; i < tail; ++i)
        h[static_cast<std::size_t>(delaySamples + i)] = 0.3 * direct * g(rng) * std::exp(-i / decaySamples);
    return h;
}

std::vector<short> Convolve(const std::vector<short>& x, const std::vector<double>& h, std::size_t from, std::size_t to)
{
    std::vector<short> y(to - from);
    for (std::size_t t = from; t < to; ++t) {
        double acc = 0.0;
        for (std::size_t k = 0; k < h.size() && k <= t; ++k)
            if (h[k] != 0.0)
                acc += h[k] * x[t - k];
        y[t - from] = static_cast<short>(std::clamp(std::lrint(acc), -32768L, 32767L));
    }
    return y;
}

struct Scene {
    std::vector<short> far, near;
};

// Far: white noise at -20 dBFS; near: its echo through a room with 10 ms of delay.
const Scene& EchoScene()
{
    static const Scene scene = [] {
        Scene s;
        const std::size_t n = kRate * kSeconds;
        std::mt19937 rng(5);
        std::normal_distribution<double> d(0.0, 3277.0);
        s.far.resize(n);
        for (auto& v : s.far)
            v = static_cast<short>(std::clamp(std::lrint(d(rng)), -32768L, 32767L));
        s.near = Convolve(s.far, Room(rng, 160, 0.5, 240.0, 1200), 0, n);
        return s;
    }();
    return scene;
}

using audiotest::BenchLine;
using audiotest::ChainSetup;
using audiotest::kEchoOnly;
using OurChain = audiotest::CaptureChain;

// The WebRTC module set to the same work: the same 128 ms echo tail (its extended
// filter), and when full, noise suppression at the same strength, automatic gain with
// the microphone volume in the loop (its analog mode, like our level control) and
// voice detection.
class WebRtcChain {
public:
    explicit WebRtcChain(ChainSetup setup = {}) : m_analog(setup.mic && setup.gain)
    {
        webrtc::Config config;
        config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
        config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(m_analog));
        m_apm.reset(webrtc::AudioProcessing::Create(config));
        m_apm->echo_cancellation()->Enable(setup.echo);
        if (setup.noise) {
            m_apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
            m_apm->noise_suppression()->Enable(true);
        }
        if (setup.gain) {
            m_apm->gain_control()->set_analog_level_limits(0, 255);
            m_apm->gain_control()->set_mode(m_analog ? webrtc::GainControl::kAdaptiveAnalog
                                                     : webrtc::GainControl::kAdaptiveDigital);
            m_apm->gain_control()->Enable(true);
        }
        // Our front end runs a voice detector on each side.
        m_apm->voice_detection()->Enable(setup.mic || setup.gain || setup.noise);
        m_apm->high_pass_filter()->Enable(true);
    }
    void Frame(const short* far, const short* near, short* out)
    {
        for (int half = 0; half < 2; ++half) {
            Load(m_far, far + half * 160);
            m_apm->AnalyzeReverseStream(&m_far);
            Load(m_near, near + half * 160);
            m_apm->set_stream_delay_ms(0);
            if (m_analog)
                m_apm->gain_control()->set_stream_analog_level(m_line.GetVolume());
            m_apm->ProcessStream(&m_near);
            if (m_analog)
                m_line.SetVolume(m_apm->gain_control()->stream_analog_level());
            std::copy(m_near.data_, m_near.data_ + 160, out + half * 160);
        }
    }

private:
    static void Load(webrtc::AudioFrame& f, const short* pcm)
    {
        f.sample_rate_hz_ = kRate;
        f.num_channels_ = 1;
        f.samples_per_channel_ = 160;
        std::copy(pcm, pcm + 160, f.data_);
    }
    bool m_analog;  // the microphone volume in the gain loop
    BenchLine m_line;
    std::unique_ptr<webrtc::AudioProcessing> m_apm;
    webrtc::AudioFrame m_far, m_near;
};

// Thread CPU seconds per 20 ms frame of each chain over the whole scene: 100 frames of
// warm-up each, then passes of the two in turn (so a change in the machine's load hits
// both alike), the fastest pass of each counting.
template <typename A, typename B>
std::pair<double, double> CpuPerFrame(A& a, B& b, const Scene& s)
{
    std::vector<short> out(s.near.size(), 0);
    auto pass = [&](auto& chain, std::size_t frames) {
        const double start = ThreadCpuSeconds();
        for (std::size_t i = 0; i < frames * kFrame; i += kFrame)
            chain.Frame(&s.far[i], &s.near[i], &out[i]);
        return (ThreadCpuSeconds() - start) / static_cast<double>(frames);
    };
    pass(a, 100);
    pass(b, 100);
    const std::size_t frames = s.near.size() / kFrame;
    double bestA = 1e9, bestB = 1e9;
    for (int i = 0; i < 5; ++i) {
        bestA = std::min(bestA, pass(a, frames));
        bestB = std::min(bestB, pass(b, frames));
    }
    return {bestA, bestB};
}

// Runs a whole scene through a fresh chain.
template <typename Chain>
std::vector<short> Run(ChainSetup setup, const std::vector<short>& far, const std::vector<short>& near)
{
    Chain chain(setup);
    std::vector<short> out(near.size(), 0);
    for (std::size_t i = 0; i + kFrame <= near.size(); i += kFrame)
        chain.Frame(&far[i], &near[i], &out[i]);
    return out;
}

// --- the delay a chain adds ---

// Bursts of noise (speech-like on and off), no far end: the lag of the output's best
// match with the input is the delay the chain adds.
double AddedDelayMs(const std::vector<short>& in, const std::vector<short>& out)
{
    const std::size_t from = in.size() / 2, span = in.size() / 2 - 2400;
    int bestLag = 0;
    double best = -1.0;
    for (int lag = 0; lag <= 2400; ++lag) {
        double xy = 0.0, yy = 0.0;
        for (std::size_t i = from; i < from + span - 2400; ++i) {
            xy += double(in[i]) * out[i + static_cast<std::size_t>(lag)];
            yy += double(out[i + static_cast<std::size_t>(lag)]) * out[i + static_cast<std::size_t>(lag)];
        }
        const double score = yy > 0.0 ? xy / std::sqrt(yy) : 0.0;
        if (score > best) {
            best = score;
            bestLag = lag;
        }
    }
    return bestLag * 1000.0 / kRate;
}

std::vector<short> NoiseBursts(std::size_t n)
{
    std::mt19937 rng(11);
    std::normal_distribution<double> d(0.0, 1600.0);
    std::vector<short> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool on = (i / 3200) % 3 != 2;  // 200 ms on, 100 ms off
        v[i] = on ? static_cast<short>(std::clamp(std::lrint(d(rng)), -32768L, 32767L)) : 0;
    }
    return v;
}

// --- the echo that is left: the part of the output a linear filter of the far end explains ---

double Power(const std::vector<short>& v, std::size_t from, std::size_t to)
{
    double p = 0.0;
    for (std::size_t i = from; i < to; ++i)
        p += double(v[i]) * v[i];
    return p / static_cast<double>(to - from);
}

double Db(double ratio)
{
    return 10.0 * std::log10(std::max(ratio, 1e-12));
}

// Speech of the text (espeak-ng), or a voiced stand-in, repeated to n samples.
std::vector<short> SpeechOr(const std::string& text, std::size_t n, double f0)
{
    std::vector<short> one = audiotest::SpeechFixture(text);
    if (one.empty())
        one = audiotest::Voiced(kRate * 3, 3000.0, f0);
    std::vector<short> v;
    while (v.size() < n)
        v.insert(v.end(), one.begin(), one.end());
    v.resize(n);
    return v;
}

void PrintEchoComparison()
{
    // 20 s: far-end speech throughout; its echo through one room until 10 s, through
    // another (longer delay, other reflections) after; near-end speech (another talker)
    // at 6-9 s and 16-19 s.
    const std::size_t n = kRate * 20, change = kRate * 10;
    const std::vector<short> far = SpeechOr(
        "The quick brown fox jumps over the lazy dog, and then it runs far away "
        "into the green forest where nobody can find it again.",
        n, 140.0);
    std::vector<short> talk = SpeechOr("Please call me back tomorrow morning when you have read the report.", n, 210.0);
    std::mt19937 rng(9);
    const auto roomA = Room(rng, 160, 0.5, 240.0, 1200);
    const auto roomB = Room(rng, 400, 0.35, 320.0, 1400);
    std::vector<short> echo = Convolve(far, roomA, 0, change);
    const std::vector<short> echoB = Convolve(far, roomB, change, n);
    echo.insert(echo.end(), echoB.begin(), echoB.end());
    std::vector<short> nearTalk(n, 0), near(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        if ((t >= 6.0 && t < 9.0) || (t >= 16.0 && t < 19.0))
            nearTalk[i] = talk[i];
        near[i] = static_cast<short>(std::clamp(echo[i] + nearTalk[i], -32768, 32767));
    }
    const std::vector<short> ours = Run<OurChain>(kEchoOnly, far, near);
    const std::vector<short> web = Run<WebRtcChain>(kEchoOnly, far, near);
    // Our output comes one frame late: compare it on the input's time line.
    std::vector<short> oursAligned(ours.begin() + kFrame, ours.end());
    oursAligned.resize(n, 0);

    std::printf("\n== Echo left: far-end-coherent output power below the echo, dB (higher is better) ==\n");
    std::printf("speech far end%s; room changes at 10 s; near talker at 6-9 s and 16-19 s\n",
                audiotest::SpeechFixture("test").empty() ? " (voiced stand-in: espeak-ng missing)" : "");
    std::printf("%-34s %8s %8s %8s\n", "window", "ours", "webrtc", "diff");
    const struct {
        const char* name;
        double from, to;
    } windows[] = {
        {"single talk, converged (3-6 s)", 3, 6},    {"double talk (6-9 s)", 6, 9},
        {"after the room change (10-12 s)", 10, 12}, {"reconverged (13-16 s)", 13, 16},
        {"double talk, new room (16-19 s)", 16, 19},
    };
    for (const auto& w : windows) {
        const auto a = static_cast<std::size_t>(w.from * kRate), b = static_cast<std::size_t>(w.to * kRate);
        const double echoPower = Power(echo, a, b);
        const double o = Db(echoPower / std::max(CoherentPower(far, oursAligned, a, b), 1e-9));
        const double r = Db(echoPower / std::max(CoherentPower(far, web, a, b), 1e-9));
        std::printf("%-34s %8.1f %8.1f %+8.1f\n", w.name, o, r, o - r);
    }
    // How much of the near talker survives double talk (0 dB: all of it).
    for (const auto& w : {windows[1], windows[4]}) {
        const auto a = static_cast<std::size_t>(w.from * kRate), b = static_cast<std::size_t>(w.to * kRate);
        const double talkPower = Power(nearTalk, a, b);
        std::printf("near talker kept in %-22s ours %6.1f dB, webrtc %6.1f dB\n", w.name,
                    Db(CoherentPower(nearTalk, oursAligned, a, b) / talkPower),
                    Db(CoherentPower(nearTalk, web, a, b) / talkPower));
    }
}

// --- rate converters: 48 kHz -> 16 kHz, 20 ms blocks ---

std::vector<short> Tone48k(double freq, std::size_t n)
{
    std::vector<short> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<short>(std::lrint(32767.0 * std::sin(2 * kPi * freq * i / 48000.0)));
    return v;
}

struct Converter {
    const char* name;
    std::function<void(const short* in, short* out)> run;  // 960 in, 320 out
};

std::vector<Converter> Converters()
{
    std::vector<Converter> list;
    auto ours = std::make_shared<CResampler>(1.0 / 3.0, 1);
    list.push_back(
        {"CResampler (type 1)", [ours](const short* in, short* out) { ours->do_resample(in, 960, out, 320); }});
    for (int type : {SRC_SINC_FASTEST, SRC_SINC_BEST_QUALITY}) {
        int err = 0;
        std::shared_ptr<SRC_STATE> st(src_new(type, 1, &err), src_delete);
        auto fin = std::make_shared<std::vector<float>>(960);
        auto fout = std::make_shared<std::vector<float>>(320);
        list.push_back({type == SRC_SINC_FASTEST ? "libsamplerate SINC_FASTEST" : "libsamplerate SINC_BEST_QUALITY",
                        [st, fin, fout](const short* in, short* out) {
                            src_short_to_float_array(in, fin->data(), 960);
                            SRC_DATA d{};
                            d.data_in = fin->data();
                            d.data_out = fout->data();
                            d.input_frames = 960;
                            d.output_frames = 320;
                            d.src_ratio = 1.0 / 3.0;
                            src_process(st.get(), &d);
                            std::fill(out, out + 320, 0);
                            src_float_to_short_array(fout->data(), out, static_cast<int>(d.output_frames_gen));
                        }});
    }
    int err = 0;
    std::shared_ptr<SpeexResamplerState> sp(
        speex_resampler_init(1, 48000, 16000, SPEEX_RESAMPLER_QUALITY_DEFAULT, &err), speex_resampler_destroy);
    list.push_back({"speexdsp (quality 4)", [sp](const short* in, short* out) {
                        spx_uint32_t inLen = 960, outLen = 320;
                        std::fill(out, out + 320, 0);
                        speex_resampler_process_int(sp.get(), 0, in, &inLen, out, &outLen);
                    }});
    return list;
}

void PrintComparison()
{
    std::printf("== Capture chain per 20 ms frame (16 kHz mono), 12 s white-noise echo scene, thread CPU time ==\n");
    OurChain ours;
    WebRtcChain webrtc;
    const auto [tOurs, tWeb] = CpuPerFrame(ours, webrtc, EchoScene());
    std::printf("ours:   %8.1f us/frame = %5.2f %% of one core\n", tOurs * 1e6, tOurs / 0.02 * 100);
    std::printf("webrtc: %8.1f us/frame = %5.2f %% of one core\n", tWeb * 1e6, tWeb / 0.02 * 100);
    std::printf("cost ratio ours/webrtc: %.2f (target <= 1.5)\n", tOurs / tWeb);

    // Each chain gets a 20 ms block and gives the block it has ready; the delay is the
    // lag of the output behind the input, stage by stage.
    std::printf("\n== Delay added, ms (20 ms blocks in, the block ready out) ==\n");
    const std::vector<short> bursts = NoiseBursts(kRate * 6);
    const std::vector<short> silence(bursts.size(), 0);
    const struct {
        const char* name;
        ChainSetup setup;
    } stages[] = {
        {"full chain", {}},
        {"high-pass (+ pairing for ours)", {false, false, false, false}},
        {"+ echo canceller", kEchoOnly},
        {"+ echo canceller, level, gain", {true, true, true, false}},
    };
    for (const auto& st : stages)
        std::printf("%-32s ours %5.1f   webrtc %5.1f\n", st.name,
                    AddedDelayMs(bursts, Run<OurChain>(st.setup, silence, bursts)),
                    AddedDelayMs(bursts, Run<WebRtcChain>(st.setup, silence, bursts)));

    PrintEchoComparison();

    std::printf("\n== 48 kHz -> 16 kHz, 20 ms blocks; rejection = 1 kHz power over the worst stop-band tone ==\n");
    // Output power of a fresh converter fed a full-scale tone for 2 s (the second one).
    auto power = [](std::size_t index, double freq) {
        auto list = Converters();
        auto tone = Tone48k(freq, 48000 * 2);
        std::vector<short> o(320);
        double p = 0.0;
        for (std::size_t i = 0; i + 960 <= tone.size(); i += 960) {
            list[index].run(&tone[i], o.data());
            if (i >= 48000)
                for (short v : o)
                    p += double(v) * v;
        }
        return p / 16000.0;
    };
    double fastest = 0.0, oursTime = 0.0;
    const auto list = Converters();
    const auto pass = Tone48k(1000.0, 48000 * 2);
    for (std::size_t c = 0; c < list.size(); ++c) {
        double worst = 0.0;
        for (double f : {10500.0, 12000.0, 12300.0, 15100.0, 19700.0, 23100.0})
            worst = std::max(worst, power(c, f));
        const double rejection = 10.0 * std::log10(power(c, 1000.0) / std::max(worst, 1.0 / 12.0));
        std::vector<short> o(320);
        const int reps = 2000;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < reps; ++r)
            list[c].run(&pass[(r % 90) * 960], o.data());
        const double us = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps * 1e6;
        std::printf("%-32s %7.2f us/block  stop-band rejection %6.1f dB\n", list[c].name, us, rejection);
        if (std::string(list[c].name).find("FASTEST") != std::string::npos)
            fastest = us;
        if (std::string(list[c].name).find("CResampler") != std::string::npos)
            oursTime = us;
    }
    std::printf("speed ratio libsamplerate SINC_FASTEST / ours: %.2f (target >= 1.0)\n\n", fastest / oursTime);
}

void BM_CaptureChainOurs(benchmark::State& state)
{
    const Scene& s = EchoScene();
    OurChain chain;
    std::vector<short> out(kFrame);
    std::size_t i = 0;
    for (auto _ : state) {
        chain.Frame(&s.far[i], &s.near[i], out.data());
        i = (i + kFrame) % (s.near.size() - kFrame);
    }
}
BENCHMARK(BM_CaptureChainOurs);

void BM_CaptureChainWebRtc(benchmark::State& state)
{
    const Scene& s = EchoScene();
    WebRtcChain chain;
    std::vector<short> out(kFrame);
    std::size_t i = 0;
    for (auto _ : state) {
        chain.Frame(&s.far[i], &s.near[i], out.data());
        i = (i + kFrame) % (s.near.size() - kFrame);
    }
}
BENCHMARK(BM_CaptureChainWebRtc);

void BM_Resample48to16(benchmark::State& state)
{
    auto list = Converters();
    auto& c = list[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.name);
    auto in = Tone48k(1000.0, 960);
    std::vector<short> out(320);
    for (auto _ : state)
        c.run(in.data(), out.data());
}
BENCHMARK(BM_Resample48to16)->DenseRange(0, 3);

}  // namespace

int main(int argc, char** argv)
{
    PrintComparison();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
