// Cost of the G.722.1 coder per 20 ms frame beside AMR-WB (vo-amrwbenc encoder,
// opencore-amrwb decoder) on the same input: a voiced, speech-like signal with some
// noise. One iteration is one frame; a stream's budget is 2 % of a core, 400 us per
// frame for encode plus decode.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "media/codecs/AudioCodecFactory.h"

namespace {

constexpr int kFrame = 320;
constexpr int kFrames = 250;  // 5 s

// A harmonic series on a gliding 140 Hz fundamental, syllable-like loudness, and noise.
const std::vector<short>& Input()
{
    static const std::vector<short> pcm = [] {
        std::vector<short> out(static_cast<size_t>(kFrames) * kFrame);
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0.0, 300.0);
        double phase = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const double t = i / 16000.0;
            phase += 2 * M_PI * 140.0 * (1.0 + 0.1 * std::sin(2 * M_PI * 0.7 * t)) / 16000.0;
            double s = 0;
            for (int h = 1; h <= 20; ++h)
                s += std::sin(h * phase) / h;
            const double envelope = 0.2 + 0.8 * std::fabs(std::sin(2 * M_PI * 2.5 * t));
            out[i] = static_cast<short>(std::lrint(std::clamp(6000.0 * envelope * s + noise(rng), -32768.0, 32767.0)));
        }
        return out;
    }();
    return pcm;
}

// Codec ids of the codec table: 6 and 7 are G.722.1 at 24 and 32 kbit/s, 8 and 9 AMR-WB
// at 6.6 and 12.65 kbit/s.
void Encode(benchmark::State& state)
{
    auto codec = CreateAudioCodec(static_cast<BYTE>(state.range(0)), 1);
    const std::vector<short>& pcm = Input();
    std::vector<BYTE> bits(128);
    int f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec->EncodeFrame(&pcm[static_cast<size_t>(f) * kFrame], 640, bits.data(), 128));
        f = (f + 1) % kFrames;
    }
}

void Decode(benchmark::State& state)
{
    auto codec = CreateAudioCodec(static_cast<BYTE>(state.range(0)), 16);
    const std::vector<short>& pcm = Input();
    const int size = codec->EncodedFrameSize();
    std::vector<BYTE> bits(static_cast<size_t>(kFrames) * size);
    for (int f = 0; f < kFrames; ++f)
        codec->EncodeFrame(&pcm[static_cast<size_t>(f) * kFrame], 640, &bits[static_cast<size_t>(f) * size], size);
    std::vector<short> out(kFrame);
    int f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec->DecodeFrame(&bits[static_cast<size_t>(f) * size], size, out.data(), 640));
        f = (f + 1) % kFrames;
    }
}

}  // namespace

BENCHMARK(Encode)->ArgName("codec")->Arg(6)->Arg(7)->Arg(8)->Arg(9);
BENCHMARK(Decode)->ArgName("codec")->Arg(6)->Arg(7)->Arg(8)->Arg(9);
BENCHMARK_MAIN();
