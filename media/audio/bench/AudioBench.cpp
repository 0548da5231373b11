// Cost and quality of the capture chain and the rate converter beside well-known peers:
// the WebRTC audio processing module (echo canceller, noise suppressor, gain control),
// libsamplerate (fastest and best sinc) and the speexdsp resampler. Prints ratios first,
// then runs the timed benchmarks.

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/audio/AgcAns.h"
#include "media/audio/EchoCanceller.h"
#include "media/audio/HighPassFilter.h"
#include "media/audio/Resampler.h"
#include "media/audio/VoiceDetector.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 16000;
constexpr int kFrame = 320;
constexpr int kSeconds = 12;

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
        std::vector<double> h(160 + 1200, 0.0);
        std::normal_distribution<double> g(0.0, 1.0);
        h[160] = 0.5;
        for (int i = 1; i < 1200; ++i)
            h[160 + i] = 0.15 * g(rng) * std::exp(-i / 240.0);
        s.near.resize(n);
        for (std::size_t t = 0; t < n; ++t) {
            double acc = 0.0;
            for (std::size_t k = 160; k < h.size() && k <= t; ++k)
                acc += h[k] * s.far[t - k];
            s.near[t] = static_cast<short>(std::clamp(std::lrint(acc), -32768L, 32767L));
        }
        return s;
    }();
    return scene;
}

double ErleDb(const std::vector<short>& near, const std::vector<short>& out, std::size_t lag)
{
    const std::size_t from = near.size() - 2 * kRate;
    double pin = 0, pout = 0;
    for (std::size_t i = from; i + lag < near.size(); ++i) {
        pin += double(near[i]) * near[i];
        pout += double(out[i + lag]) * out[i + lag];
    }
    return 10.0 * std::log10(pin / std::max(pout, 1.0));
}

// Our capture chain for one 20 ms frame: high-pass, echo canceller, gain control, noise
// suppression, voice activity.
class OurChain {
public:
    OurChain() : m_agc(kRate, 20, true, true)
    {
        m_ec.Init(kRate, 2.0f, 128);
        m_agc.SetAgc(-10.0, -4.0, 14.0);
        m_agc.init_ans(2);
    }
    void Frame(const short* far, const short* near, short* out, bool echoOnly = false)
    {
        std::copy(near, near + kFrame, m_work);
        m_hp.Process(m_work, kFrame);
        for (int b = 0; b < kFrame; b += 32)
            m_ec.ProcessBlock(far + b, m_work + b, m_work + b, 32);
        if (echoOnly) {
            std::copy(m_work, m_work + kFrame, out);
            return;
        }
        m_agc.Process(m_work, out, kFrame);
        benchmark::DoNotOptimize(m_vad.Detect(out, kFrame));
    }

private:
    CHighPassFilter m_hp;
    CEchoCanceller m_ec;
    CAgcAns m_agc;
    CVoiceDetector m_vad;
    short m_work[kFrame];
};

class WebRtcChain {
public:
    WebRtcChain(bool echoOnly = false) : m_apm(webrtc::AudioProcessing::Create())
    {
        m_apm->echo_cancellation()->Enable(true);
        m_apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
        if (!echoOnly) {
            m_apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
            m_apm->noise_suppression()->Enable(true);
            m_apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
            m_apm->gain_control()->Enable(true);
            m_apm->voice_detection()->Enable(true);
        }
        m_apm->high_pass_filter()->Enable(true);
    }
    void Frame(const short* far, const short* near, short* out)
    {
        for (int half = 0; half < 2; ++half) {
            Load(m_far, far + half * 160);
            m_apm->AnalyzeReverseStream(&m_far);
            Load(m_near, near + half * 160);
            m_apm->set_stream_delay_ms(0);
            m_apm->ProcessStream(&m_near);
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
    std::unique_ptr<webrtc::AudioProcessing> m_apm;
    webrtc::AudioFrame m_far, m_near;
};

// Seconds of CPU per 20 ms frame, over the whole scene.
template <typename Chain>
double SecondsPerFrame(Chain& chain, std::vector<short>* out)
{
    const auto& s = EchoScene();
    out->assign(s.near.size(), 0);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i + kFrame <= s.near.size(); i += kFrame)
        chain.Frame(&s.far[i], &s.near[i], &(*out)[i]);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return secs / (s.near.size() / kFrame);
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
    list.push_back({"CResampler (type 1)", [ours](const short* in, short* out) {
                        ours->do_resample(in, 960, out, 320);
                    }});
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
    std::printf("== Capture chain per 20 ms frame (16 kHz mono), 12 s white-noise echo scene ==\n");
    const auto& scene = EchoScene();
    std::vector<short> out;
    OurChain ours;
    WebRtcChain webrtc;
    const double tOurs = SecondsPerFrame(ours, &out);
    const double tWeb = SecondsPerFrame(webrtc, &out);
    std::printf("ours:   %8.1f us/frame = %5.2f %% of one core\n", tOurs * 1e6, tOurs / 0.02 * 100);
    std::printf("webrtc: %8.1f us/frame = %5.2f %% of one core\n", tWeb * 1e6, tWeb / 0.02 * 100);
    std::printf("cost ratio ours/webrtc: %.2f (target <= 2.0; ours <= 5 %% of a core)\n", tOurs / tWeb);

    struct EchoOnly {
        OurChain c;
        void Frame(const short* f, const short* n, short* o) { c.Frame(f, n, o, true); }
    } oursEcho;
    WebRtcChain webEcho(true);
    SecondsPerFrame(oursEcho, &out);
    const double erleOurs = ErleDb(scene.near, out, 353);
    SecondsPerFrame(webEcho, &out);
    const double erleWeb = ErleDb(scene.near, out, 0);
    std::printf("ERLE after 10 s: ours %.1f dB, webrtc %.1f dB, difference %+.1f dB (target >= -5)\n", erleOurs,
                erleWeb, erleOurs - erleWeb);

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
    const auto& s = EchoScene();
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
    const auto& s = EchoScene();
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
