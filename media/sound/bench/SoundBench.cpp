// Cost of the device edge per 20 ms block: a capture block through the 48 kHz
// conversion to the engine callback (over the unpaced null device), and reading WAV input.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "media/sound/AudioCapture.h"
#include "media/sound/NullSoundBackend.h"
#include "media/sound/WavFile.h"

namespace {

std::atomic<int> g_blocks{0};

int CountBlock(void*, CAudioBuffer**)
{
    g_blocks.fetch_add(1);
    return 0;
}

void BM_CaptureBlocks(benchmark::State& state)
{
    CNullSoundBackend backend(false);
    CAudioCapture capture(&backend);
    capture.SetCallback(nullptr, &CountBlock);
    const WAVEFORMATEX format;
    capture.StartCapture(0, &format, 640);
    for (auto _ : state) {
        const int target = g_blocks.load() + 1;
        while (g_blocks.load() < target)
            std::this_thread::yield();
    }
    capture.Stop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureBlocks);

void BM_ParseWav(benchmark::State& state)
{
    // One second of 48 kHz mono.
    std::vector<std::uint8_t> file(44 + 96000, 0);
    const std::uint8_t header[44] = {'R',  'I', 'F', 'F', 0x24, 0x77, 0x01, 0,   'W', 'A',  'V',  'E',  'f',  'm', 't',
                                     ' ',  16,  0,   0,   0,    1,    0,    1,   0,   0x80, 0xBB, 0,    0,    0,   0x77,
                                     0x01, 0,   2,   0,   16,   0,    'd',  'a', 't', 'a',  0,    0x77, 0x01, 0};
    std::copy(std::begin(header), std::end(header), file.begin());
    for (auto _ : state) {
        WavData wav;
        std::string error;
        benchmark::DoNotOptimize(ParseWav(file.data(), file.size(), wav, error));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_ParseWav);

}  // namespace

BENCHMARK_MAIN();
