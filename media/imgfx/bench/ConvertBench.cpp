// Colour conversion through the image-filter library against libswscale driven directly
// with the same context settings, per frame: the wrapper's cost over libswscale alone
// must stay within 1.1x. Pairs: capture layouts into the encoders' I420, and decoded
// I420 into the renderers' RGB 32.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "media/imgfx/FramePlanes.h"
#include "media/imgfx/ImgFx.h"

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
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * 31 + i / 640);
    return v;
}

// One pair's formats and a source frame.
struct Job {
    BITMAPINFOHEADER src, dst;
    std::vector<BYTE> in, out;
    explicit Job(const benchmark::State& state)
    {
        const Pair& p = kPairs[state.range(0)];
        const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
        src = MakeFormat(w, h, p.from, p.fromBits);
        dst = MakeFormat(w, h, p.to, p.toBits);
        in = Pattern(src.biSizeImage);
        out.resize(dst.biSizeImage);
    }
};

void Library(benchmark::State& state)
{
    Job job(state);
    CImgConverter* conv = ImgFx_CreateConverter();
    ImgFx_InitConverter(conv, &job.src, &job.dst, 0);
    for (auto _ : state) {
        ImgFx_Convert(conv, job.in.data(), static_cast<int>(job.in.size()), job.out.data());
        benchmark::DoNotOptimize(job.out.data());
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
    FramePlanesOf(job.src, job.in.data(), &a);
    FramePlanesOf(job.dst, job.out.data(), &b);
    for (auto _ : state) {
        sws_scale(sws, a.data, a.linesize, 0, h, b.data, b.linesize);
        benchmark::DoNotOptimize(job.out.data());
    }
    sws_freeContext(sws);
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

}  // namespace

BENCHMARK_MAIN();
