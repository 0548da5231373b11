// FEC throughput beside a plain copy of the same data, and the cost of the video send
// path (fragmentation plus FEC) of one 30 fps 640x480 stream.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "media/fec/FecEncoder.h"
#include "media/fec/FecKitDecoder.h"
#include "media/fec/FecKitEncoder.h"
#include "media/fec/FecPacket.h"
#include "media/packets/VideoFragmenter.h"

namespace {

constexpr int kSymbol = 512;

std::vector<BYTE> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<BYTE> v(n);
    for (BYTE& b : v)
        b = static_cast<BYTE>(rng());
    return v;
}

// Copying a group's data once: the floor any coder is measured against.
void BM_Memcpy(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    const auto source = RandomBytes(static_cast<size_t>(k) * kSymbol, 1);
    std::vector<BYTE> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

// One group per iteration: k data symbols out, all m parity symbols taken.
void BM_FecEncode(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    const int m = static_cast<int>(state.range(1));
    auto kit = CFecKitEncoder::Create(k + m, k, kSymbol);
    const auto blocks = RandomBytes(static_cast<size_t>(k) * kSymbol, 2);
    std::vector<BYTE> symbol(4 + kSymbol);
    std::vector<BYTE> parity(4 + kSymbol);
    for (auto _ : state) {
        for (int i = 0; i < k; ++i) {
            kit->Encode(blocks.data() + i * kSymbol, kSymbol, symbol.data());
            while (kit->TakeParity(parity.data()))
                benchmark::DoNotOptimize(parity.data());
            benchmark::DoNotOptimize(symbol.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(k) * kSymbol);
}

// One group per iteration, with m of its data symbols lost (the worst case: every group
// rebuilt) or none lost; group numbers run on across the wrap.
void BM_FecDecode(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    const int m = static_cast<int>(state.range(1));
    const bool lossy = state.range(2) != 0;
    constexpr int kGroups = 64;
    auto kit = CFecKitEncoder::Create(k + m, k, kSymbol);
    const auto blocks = RandomBytes(static_cast<size_t>(k) * kSymbol, 3);
    // The symbols of each group, in the order a receiver sees them.
    std::vector<std::vector<std::vector<BYTE>>> groups(kGroups);
    std::vector<BYTE> symbol(4 + kSymbol);
    for (int g = 0; g <= kGroups; ++g) {
        for (int i = 0; i < k; ++i) {
            kit->Encode(blocks.data() + i * kSymbol, kSymbol, symbol.data());
            if (g < kGroups && (!lossy || i >= std::min(m, k)))
                groups[g].push_back(symbol);
            while (kit->TakeParity(symbol.data()))
                if (g > 0)
                    groups[g - 1].push_back(symbol);
        }
    }
    CFecKitDecoder decoder(128, kSymbol, true);
    std::vector<BYTE> out(kSymbol);
    WORD group = 0;
    for (auto _ : state) {
        for (auto& s : groups[group % kGroups]) {
            s[0] = static_cast<BYTE>(group);
            s[1] = static_cast<BYTE>(group >> 8);
            decoder.AddSymbol(s.data(), static_cast<int>(s.size()));
        }
        while (decoder.GetBlock(out.data()))
            benchmark::DoNotOptimize(out.data());
        ++group;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(k) * kSymbol);
}

class NullSender : public IMediaSender {
public:
    BOOL SendPacket(const BYTE* packet, int length) override
    {
        benchmark::DoNotOptimize(packet);
        bytes += length;
        return TRUE;
    }
    BOOL SendPauseRecvVideo(WORD, BOOL) override { return TRUE; }
    BOOL SendChangeVideoSize(WORD, int, int) override { return TRUE; }
    int64_t bytes = 0;
};

// One second of a 30 fps 640x480 stream at about 1 Mbit/s (a 24 KB key frame each
// second, 3.4 KB otherwise) through both send paths: plain fragmentation and FEC k=12,
// m=3. The time per iteration, over one second, is the share of a core the stream needs.
void BM_SendPath640x480(benchmark::State& state)
{
    std::vector<std::vector<BYTE>> frames;
    for (int i = 0; i < 30; ++i)
        frames.push_back(RandomBytes(6 + (i == 0 ? 24000 : 3400), 10 + i));
    CVideoFragmenter fragmenter;
    NullSender sender;
    CFecEncoder encoder;
    encoder.SetSender(&sender);
    encoder.SetParams(12, 3);
    int64_t packets = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < frames.size(); ++i) {
            BYTE* frame = frames[i].data() + 6;
            const int length = static_cast<int>(frames[i].size()) - 6;
            packets += fragmenter.SendFrame(frame, length, 4, [&](const BYTE* p, int n) {
                benchmark::DoNotOptimize(p);
                sender.bytes += n;
            });
            encoder.AddFrame(frame, length, i == 0);
        }
    }
    // Seconds of stream sent per second of one core: its inverse is the core share.
    state.counters["streams_per_core"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(sender.bytes);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(12)->Arg(32);
BENCHMARK(BM_FecEncode)->Args({12, 3})->Args({32, 32});
BENCHMARK(BM_FecDecode)->Args({12, 3, 0})->Args({12, 3, 1})->Args({32, 32, 0})->Args({32, 32, 1});
BENCHMARK(BM_SendPath640x480);

BENCHMARK_MAIN();
