// CPU of the audio engine in a call: 16 members received (G.722.1, 24 kbps), their mix
// played through the echo front end, and the own voice captured with every stage on
// (echo cancellation, microphone level, gain control, noise suppression) and encoded for
// sending. The devices are stood in for: the benchmark hands the engine its 20 ms blocks
// the way the device threads do, on one thread, and counts that thread's CPU time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "media/audio/AudioBuffer.h"
#include "media/audio/bench/ThreadCpu.h"
#include "media/codecs/AudioCodecFactory.h"
#include "media/engine/AudioEngine.h"
#include "media/engine/DevControlB.h"
#include "platform/Clock.h"

namespace {

constexpr int kMembers = 16;
constexpr int kFrame = 320;
constexpr int kCodec = 6;

// A talker stand-in: harmonics on a gliding fundamental, on for 1.5 s, off for 0.5 s.
std::vector<short> Talker(int member, std::size_t frames)
{
    std::vector<short> v(frames * kFrame);
    const double f0 = 110.0 + 9.0 * member;
    double phase = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        phase += 2 * M_PI * f0 * (1.0 + 0.08 * std::sin(2 * M_PI * 0.6 * t)) / 16000.0;
        double s = 0.0;
        for (int h = 1; h <= 10; ++h)
            s += std::sin(h * phase) / h;
        const bool on = std::fmod(t + 0.1 * member, 2.0) < 1.5;
        v[i] = on ? static_cast<short>(2500.0 * s) : 0;
    }
    return v;
}

int SendSink(void*, ST_AUDIO_FRAME* frame)
{
    benchmark::DoNotOptimize(frame->data[0]);
    return static_cast<int>(frame->length);
}

class Call {
public:
    static constexpr std::size_t kFrames = 250;  // 5 s of packets, repeated

    Call() : m_engine(Env())
    {
        for (auto [id, value] : {std::pair{1, 2}, {2, 1}, {3, 1}, {4, 1}, {107, kCodec}, {10, 1}, {11, 1}}) {
            int v = value;
            m_engine.SetParam(static_cast<DWORD>(id), &v);
        }
        m_engine.StartCapture(-1, nullptr, &SendSink);  // no device: the callback stays
        auto codec = CreateAudioCodec(kCodec, 1);
        for (int m = 0; m < kMembers; ++m) {
            m_engine.AddSource(static_cast<WORD>(100 + m));
            const std::vector<short> pcm = Talker(m, kFrames);
            std::vector<std::vector<BYTE>> packets;
            for (std::size_t f = 0; f < kFrames; ++f) {
                std::vector<BYTE> bits(256);
                const int n = codec->Encode(&pcm[f * kFrame], kFrame * 2, bits.data(), static_cast<int>(bits.size()));
                bits.resize(static_cast<std::size_t>(std::max(n, 0)));
                packets.push_back(std::move(bits));
            }
            m_packets.push_back(std::move(packets));
        }
        m_voice = Talker(kMembers, kFrames);
        m_play = new CAudioBuffer(640);
        m_capture = new CAudioBuffer(640);
        for (int i = 0; i < 100; ++i)  // warm-up: the buffers fill and start playing
            Frame();
    }
    // RMS of the block last played: the members are heard.
    double PlayedRms() const
    {
        double p = 0.0;
        for (int i = 0; i < kFrame; ++i)
            p += double(m_play->Samples()[i]) * m_play->Samples()[i];
        return std::sqrt(p / kFrame);
    }
    ~Call()
    {
        m_engine.StopCapture();
        delete m_play;
        delete m_capture;
    }

    // One 20 ms period: a packet from every member, one block played, one captured.
    void Frame()
    {
        const std::size_t f = m_count % kFrames;
        for (int m = 0; m < kMembers; ++m) {
            std::vector<BYTE>& p = m_packets[static_cast<std::size_t>(m)][f];
            ST_AUDIO_FRAME frame{};
            frame.sourceId = static_cast<DWORD>(100 + m);
            frame.codecId = kCodec;
            frame.sequence = static_cast<WORD>(m_count + 1);
            frame.length = static_cast<DWORD>(p.size());
            frame.data = p.data();
            m_engine.InsertPacket(&frame);
        }
        m_play->size = 640;
        m_engine.DevControl().ReadData(&m_play);
        std::memcpy(m_capture->data, &m_voice[f * kFrame], 640);
        m_capture->size = 640;
        m_engine.DevControl().HandleCapAudioData(&m_capture);
        m_clock.Advance(20);
        ++m_count;
    }

private:
    AudioEngineEnv Env()
    {
        AudioEngineEnv env;
        env.clock = &m_clock;
        return env;
    }

    qv::ManualClock m_clock{1000};
    CAudioEngine m_engine;
    std::vector<std::vector<std::vector<BYTE>>> m_packets;
    std::vector<short> m_voice;
    CAudioBuffer* m_play = nullptr;
    CAudioBuffer* m_capture = nullptr;
    std::size_t m_count = 0;
};

void PrintLoad()
{
    Call call;
    constexpr int kPeriods = 1500;  // 30 s of a call
    double best = 1e9, rms = 0.0;
    for (int pass = 0; pass < 3; ++pass) {
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < kPeriods / 3; ++i) {
            call.Frame();
            rms = std::max(rms, call.PlayedRms());
        }
        best = std::min(best, (ThreadCpuSeconds() - start) / (kPeriods / 3));
    }
    std::printf("== Audio engine, %d members received (G.722.1 24 kbps), capture with every stage on ==\n", kMembers);
    std::printf("thread CPU per 20 ms: %.1f us = %.2f %% of one core (target < 10 %%); loudest mix block RMS %.0f\n\n",
                best * 1e6, best / 0.02 * 100.0, rms);
}

void BM_EngineSixteenMembers(benchmark::State& state)
{
    Call call;
    for (auto _ : state)
        call.Frame();
}
BENCHMARK(BM_EngineSixteenMembers)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv)
{
    PrintLoad();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
