// Pages per second of a 20-page PDF at 150 dpi through the conversion library, against
// poppler's pdftoppm alone on the same file at the same settings (the reference; target:
// the library takes at most 1.2x its time), and the time to the first page of a
// three-slide presentation through the office suite. Each is warmed up once, then timed
// over several runs; min and median are reported.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "docconv/Docrender.h"
#include "docconv/tests/ConvertCorpus.h"
#include "platform/Process.h"
#include "printprefs/Rasterprefs.h"
#include "printprefs/VirtualPrinter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrinter = "Bench Printer";
constexpr int kPages = 20;

std::map<std::string, std::vector<double>> g_seconds;
std::string g_folder;

class FirstPageSink : public IDocrenderPages {
public:
    explicit FirstPageSink(std::chrono::steady_clock::time_point begin) : m_begin(begin) {}
    void OnPageTotal(int) override {}
    void OnPageDone(int page) override
    {
        if (page == 1) m_first = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_begin).count();
    }
    double First() const { return m_first; }

private:
    std::chrono::steady_clock::time_point m_begin;
    double m_first = 0;
};

void Setup()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/docrender-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::exit(1);
    g_folder = pattern;
    setenv("XDG_CONFIG_HOME", (g_folder + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (g_folder + "/run").c_str(), 1);
    fs::create_directories(g_folder + "/run");
    fs::create_directories(g_folder + "/out");
    qv::printer::Install(kPrinter);
    CRasterprefs prefs(kPrinter);
    prefs.SetResolution(RES_150);
    prefs.SetJPEGQuality(75);
    doccorpus::WriteFile(g_folder + "/twenty.pdf", doccorpus::PdfOfPages(kPages));
    doccorpus::WriteFile(g_folder + "/talk.pptx", doccorpus::ThreeSlidePresentation());
}

void BM_LibraryPdfPages(benchmark::State& state)
{
    CDocrender agent;
    if (agent.InitAgent(kPrinter, 120) != DOCRENDER_OK) {
        state.SkipWithError("no agent");
        return;
    }
    const std::string source = g_folder + "/twenty.pdf";
    const std::string target = g_folder + "/out/lib.jpg";
    agent.ConvertDoc(source.c_str(), target.c_str());  // warm-up
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (agent.ConvertDoc(source.c_str(), target.c_str()) != DOCRENDER_OK) {
            state.SkipWithError("conversion failed");
            return;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
        g_seconds["library"].push_back(s);
    }
    state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PdftoppmAlone(benchmark::State& state)
{
    const std::vector<std::string> args = {"-jpeg", "-jpegopt", "quality=75", "-rx", "150", "-ry", "150",
                                           g_folder + "/twenty.pdf", g_folder + "/out/ref"};
    auto run = [&] {
        qv::SpawnOptions options;
        options.quiet = true;
        const int pid = qv::SpawnProcess("pdftoppm", args, options);
        return pid > 0 && qv::WaitProcess(pid, qv::kInfinite).value_or(-1) == 0;
    };
    run();  // warm-up
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (!run()) {
            state.SkipWithError("pdftoppm failed");
            return;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
        g_seconds["pdftoppm"].push_back(s);
    }
    state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PresentationFirstPage(benchmark::State& state)
{
    CDocrender agent;
    if (agent.InitAgent(kPrinter, 300) != DOCRENDER_OK) {
        state.SkipWithError("no agent");
        return;
    }
    const std::string source = g_folder + "/talk.pptx";
    const std::string target = g_folder + "/out/talk.jpg";
    agent.ConvertDoc(source.c_str(), target.c_str());  // warm-up: the office profile is made
    for (auto _ : state) {
        FirstPageSink sink(std::chrono::steady_clock::now());
        agent.Engine()->SetPageSink(&sink);
        if (agent.ConvertDoc(source.c_str(), target.c_str()) != DOCRENDER_OK) {
            state.SkipWithError("conversion failed");
            return;
        }
        agent.Engine()->SetPageSink(nullptr);
        state.SetIterationTime(sink.First());
        g_seconds["first_page"].push_back(sink.First());
    }
}

BENCHMARK(BM_PdftoppmAlone)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryPdfPages)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentationFirstPage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv)
{
    Setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& lib = g_seconds["library"];
    const auto& ref = g_seconds["pdftoppm"];
    if (!lib.empty() && !ref.empty()) {
        std::printf("20-page PDF at 150 dpi: library %.1f pages/s (min %.0f ms, median %.0f ms), pdftoppm alone %.1f "
                    "pages/s (min %.0f ms, median %.0f ms)\n",
                    kPages / Median(lib), Min(lib) * 1000, Median(lib) * 1000, kPages / Median(ref), Min(ref) * 1000,
                    Median(ref) * 1000);
        std::printf("time ratio library / pdftoppm: median %.2fx, min %.2fx (target at most 1.2x)\n",
                    Median(lib) / Median(ref), Min(lib) / Min(ref));
    }
    const auto& first = g_seconds["first_page"];
    if (!first.empty()) {
        std::printf("presentation, time to first page: min %.0f ms, median %.0f ms\n", Min(first) * 1000,
                    Median(first) * 1000);
    }
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return 0;
}
