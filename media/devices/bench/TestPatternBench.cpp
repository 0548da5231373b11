// Cost of drawing one test-pattern frame at 640x480 (YUY2, as negotiated for that size)
// and 352x288 (I420).

#include <benchmark/benchmark.h>

#include <vector>

#include "media/devices/CaptureFormat.h"
#include "media/devices/TestPattern.h"

namespace {

// Sizes one frame buffer for the format once, then times only Draw into it. The frame number
// advances each pass so the drawn number changes.
void DrawFrame(benchmark::State& state, DWORD compression, int w, int h)
{
    std::vector<std::uint8_t> frame(TestPattern::FrameBytes(compression, w, h));
    TestPatternInfo info{0, "Alice", 1700000000};
    for (auto _ : state) {
        benchmark::DoNotOptimize(TestPattern::Draw(compression, w, h, info, frame.data(), frame.size()));
        ++info.frameNumber;
        // Forces the writes into the frame to count as observable, so they are not dropped as dead
        // stores.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    // Counts the whole output frame each iteration, so throughput reads as frame bytes drawn per
    // second.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}

void BM_TestPattern_640x480_Yuy2(benchmark::State& s)
{
    DrawFrame(s, kFourCC_YUY2, 640, 480);
}
void BM_TestPattern_640x480_I420(benchmark::State& s)
{
    DrawFrame(s, kFourCC_I420, 640, 480);
}
void BM_TestPattern_352x288_I420(benchmark::State& s)
{
    DrawFrame(s, kFourCC_I420, 352, 288);
}
void BM_TestPattern_352x288_Yuy2(benchmark::State& s)
{
    DrawFrame(s, kFourCC_YUY2, 352, 288);
}

BENCHMARK(BM_TestPattern_640x480_Yuy2);
BENCHMARK(BM_TestPattern_640x480_I420);
BENCHMARK(BM_TestPattern_352x288_I420);
BENCHMARK(BM_TestPattern_352x288_Yuy2);

}  // namespace

BENCHMARK_MAIN();
