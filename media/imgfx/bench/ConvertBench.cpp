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

void Library(benchmark::State& state)
{
    const Pair& p = kPairs[state.range(0)];
    const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
    const BITMAPINFOHEADER src = MakeFormat(w, h, p.from, p.fromBits);
    const BITMAPINFOHEADER dst = MakeFormat(w, h, p.to, p.toBits);
    const std::vector<BYTE> in = Pattern(src.biSizeImage);
    std::vector<BYTE> out(dst.biSizeImage);
    CImgConverter* conv = ImgFx_CreateConverter();
    ImgFx_InitConverter(conv, &src, &dst, 0);
    for (auto _ : state) {
        ImgFx_Convert(conv, in.data(), static_cast<int>(in.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    ImgFx_Free(&conv);
}

void SwscaleAlone(benchmark::State& state)
{
    const Pair& p = kPairs[state.range(0)];
    const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
    const BITMAPINFOHEADER src = MakeFormat(w, h, p.from, p.fromBits);
    const BITMAPINFOHEADER dst = MakeFormat(w, h, p.to, p.toBits);
    const std::vector<BYTE> in = Pattern(src.biSizeImage);
    std::vector<BYTE> out(dst.biSizeImage);
    SwsContext* sws = sws_getContext(w, h, PixelFormatOf(src), w, h, PixelFormatOf(dst), SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    FramePlanes a, b;
    FramePlanesOf(src, in.data(), &a);
    FramePlanesOf(dst, out.data(), &b);
    for (auto _ : state) {
        sws_scale(sws, a.data, a.linesize, 0, h, b.data, b.linesize);
        benchmark::DoNotOptimize(out.data());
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
