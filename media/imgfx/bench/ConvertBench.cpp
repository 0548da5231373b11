// Colour conversion through the image-filter library against libswscale driven directly
// with the same context settings, per frame: the wrapper's cost over libswscale alone
// must stay within 1.1x. Pairs: capture layouts into the encoders' I420, and decoded
// I420 into the renderers' RGB 32. Paired times the two in turn (read it on a busy machine).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "common/AvBuffer.h"
#include "media/imgfx/FramePlanes.h"
#include "media/imgfx/ImgFx.h"
#include "media/imgfx/bench/PerFrameTimes.h"

namespace {

struct Pair {
    DWORD from;
    int fromBits;
    DWORD to;
    int toBits;
};

const Pair kPairs[] = {
    {kFourCC_YUY2, 16, kFourCC_I420, 12},
    {BI_RGB, 24, kFourCC_I420, 12},
    {kFourCC_I420, 12, BI_RGB, 32},
};

std::vector<BYTE> Pattern(size_t n)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(i * 31 + i / 640);
    return v;
}

// One pair's formats and a source frame.
struct Job {
    BITMAPINFOHEADER src, dst;
    CAvBuffer in;   // the source: slack behind the frame for what libswscale reads past it
    CAvBuffer out;  // libswscale's destination: slack behind the frame
    explicit Job(const benchmark::State& state)
    {
        const Pair& p = kPairs[state.range(0)];
        const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
        src = MakeFormat(w, h, p.from, p.fromBits);
        dst = MakeFormat(w, h, p.to, p.toBits);
        const std::vector<BYTE> pattern = Pattern(src.biSizeImage);
        std::copy(pattern.begin(), pattern.end(), in.Bytes(pattern.size()));
        out.Bytes(dst.biSizeImage);
    }
};

void Library(benchmark::State& state)
{
    Job job(state);
    CImgConverter* conv = ImgFx_CreateConverter();
    ImgFx_InitConverter(conv, &job.src, &job.dst, 0);
    for (auto _ : state) {
        ImgFx_Convert(conv, job.in.Data(), static_cast<int>(job.in.Size()), job.out.Data());
        benchmark::DoNotOptimize(job.out.Data());
    }
    ImgFx_Free(&conv);
}

void SwscaleAlone(benchmark::State& state)
{
    Job job(state);
    const int w = job.src.biWidth, h = job.src.biHeight;
    SwsContext* sws = sws_getContext(w, h, PixelFormatOf(job.src), w, h, PixelFormatOf(job.dst), SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    FramePlanes a, b;
    FramePlanesOf(job.src, job.in.Data(), &a);
    FramePlanesOf(job.dst, job.out.Data(), &b);
    for (auto _ : state) {
        sws_scale(sws, a.data, a.linesize, 0, h, b.data, b.linesize);
        benchmark::DoNotOptimize(job.out.Data());
    }
    sws_freeContext(sws);
}

// The two in turn on the same frame (taking turns at going first), each timed on the wall
// clock, so that a busy machine's load falls on both alike. Counters: each side's median
// and lowest per-frame time and ratio_median, the median of the per-frame ratios (target:
// at most 1.1).
void Paired(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Job job(state);
    CImgConverter* conv = ImgFx_CreateConverter();
    ImgFx_InitConverter(conv, &job.src, &job.dst, 0);
    const int w = job.src.biWidth, h = job.src.biHeight;
    SwsContext* sws = sws_getContext(w, h, PixelFormatOf(job.src), w, h, PixelFormatOf(job.dst), SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    CAvBuffer alone;
    alone.Bytes(job.out.Size());
    FramePlanes a, b;
    FramePlanesOf(job.src, job.in.Data(), &a);
    FramePlanesOf(job.dst, alone.Data(), &b);
    PerFrameTimes times;
    for (auto _ : state) {
        Clock::time_point s0, s1, l0, l1;
        const auto timeSwscale = [&] {
            s0 = Clock::now();
            sws_scale(sws, a.data, a.linesize, 0, h, b.data, b.linesize);
            s1 = Clock::now();
        };
        const auto timeLibrary = [&] {
            l0 = Clock::now();
            ImgFx_Convert(conv, job.in.Data(), static_cast<int>(job.in.Size()), job.out.Data());
            l1 = Clock::now();
        };
        times.InTurn(timeSwscale, timeLibrary);
        benchmark::DoNotOptimize(job.out.Data());
        benchmark::DoNotOptimize(alone.Data());
        times.Add(std::chrono::duration<double, std::micro>(l1 - l0).count(),
                  std::chrono::duration<double, std::micro>(s1 - s0).count());
    }
    // The library converts a frame's top rows as a slice of their own, which libswscale's
    // RGB24 to 4:2:0 converter does in plain C: chroma taken otherwise, luma rounded
    // otherwise. For that pair, luma within 1.
    const bool sliceBound = job.src.biCompression == BI_RGB && job.dst.biCompression == kFourCC_I420;
    const std::size_t compared = sliceBound ? static_cast<std::size_t>(w) * h : job.out.Size();
    const auto alike = [sliceBound](BYTE x, BYTE y) { return std::abs(x - y) <= (sliceBound ? 1 : 0); };
    if (!std::equal(job.out.Data(), job.out.Data() + compared, alone.Data(), alike))
        state.SkipWithError("the library's picture differs from libswscale's");
    sws_freeContext(sws);
    ImgFx_Free(&conv);
    times.Report(state, "library", "swscale", "ratio_median");
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int pair = 0; pair < 3; ++pair) {
        b->Args({pair, 640, 480});
        b->Args({pair, 352, 288});
    }
    b->ArgNames({"pair", "w", "h"});
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Library)->Apply(Args);
BENCHMARK(SwscaleAlone)->Apply(Args);
BENCHMARK(Paired)->Apply(Args)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
