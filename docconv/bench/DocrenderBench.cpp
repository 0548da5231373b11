// Pages per second of a 20-page PDF at 150 dpi through the conversion library, against
// poppler's pdftoppm alone on the same file at the same settings (the reference; target:
// the library takes at most 1.2x its time), and the time to the first page of a
// three-slide presentation through the office suite, in its jail and without it. Each is warmed up once, then timed
// over several runs; min and median are reported. The library and the reference run in
// turns within one loop (the order alternating), so a machine whose load changes weighs
// on both alike; the ratio of each pair is reported too, and the ratio of the CPU time
// each took (this process and the helper programs it waited for), which a loaded machine
// hardly moves.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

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
std::string g_runFolder;

class FirstPageSink : public IDocrenderPages {
public:
    explicit FirstPageSink(std::chrono::steady_clock::time_point begin) : m_begin(begin) {}
    void OnPageTotal(int) override {}
    void OnPageDone(int page) override
    {
        if (page == 1)
            m_first = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_begin).count();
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
    if (!mkdtemp(pattern.data()))
        std::exit(1);
    g_folder = pattern;
    setenv("XDG_CONFIG_HOME", (g_folder + "/config").c_str(), 1);
    // The runtime folder is memory-backed in a desktop session; the volatile keys written
    // around each conversion go there.
    std::string run = g_folder + "/run";
    char shm[] = "/dev/shm/docrender-bench-XXXXXX";
    if (mkdtemp(shm))
        run = shm;
    g_runFolder = run;
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    fs::create_directories(run);
    fs::create_directories(g_folder + "/out");
    qv::printer::Install(kPrinter);
    CRasterprefs prefs(kPrinter);
    prefs.SetResolution(RES_150);
    prefs.SetJPEGQuality(75);
    doccorpus::WriteFile(g_folder + "/twenty.pdf", doccorpus::PdfOfPages(kPages));
    doccorpus::WriteFile(g_folder + "/talk.pptx", doccorpus::ThreeSlidePresentation());
}

bool RunPdftoppm()
{
    const std::vector<std::string> args = {
        "-jpeg", "-jpegopt", "quality=75", "-rx", "150", "-ry", "150", g_folder + "/twenty.pdf", g_folder + "/out/ref"};
    qv::SpawnOptions options;
    options.quiet = true;
    const int pid = qv::SpawnProcess("pdftoppm", args, options);
    return pid > 0 && qv::WaitProcess(pid, qv::kInfinite).value_or(-1) == 0;
}

// CPU seconds of this process and of the children it has waited for.
double CpuSeconds()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

double Seconds(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Each iteration converts the PDF through the library and runs pdftoppm alone on it; the
// iteration's time is the library's.
void BM_PdfPagesAgainstPdftoppm(benchmark::State& state)
{
    CDocrender agent;
    if (agent.InitAgent(kPrinter, 120) != DOCRENDER_OK) {
        state.SkipWithError("no agent");
        return;
    }
    const std::string source = g_folder + "/twenty.pdf";
    const std::string target = g_folder + "/out/lib.jpg";
    // Warm-up of both.
    if (agent.ConvertDoc(source.c_str(), target.c_str()) != DOCRENDER_OK || !RunPdftoppm()) {
        state.SkipWithError("warm-up failed");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        double library = 0, reference = 0, libraryCpu = 0, referenceCpu = 0;
        for (int k = 0; k < 2; ++k) {
            // Both write their pages as new files: the last run's go first, untimed.
            std::error_code ec;
            fs::remove_all(g_folder + "/out", ec);
            fs::create_directories(g_folder + "/out");
            const auto begin = std::chrono::steady_clock::now();
            const double cpu = CpuSeconds();
            if ((k + turn) % 2 == 0) {
                if (agent.ConvertDoc(source.c_str(), target.c_str()) != DOCRENDER_OK) {
                    state.SkipWithError("conversion failed");
                    return;
                }
                library = Seconds(begin);
                libraryCpu = CpuSeconds() - cpu;
            } else {
                if (!RunPdftoppm()) {
                    state.SkipWithError("pdftoppm failed");
                    return;
                }
                reference = Seconds(begin);
                referenceCpu = CpuSeconds() - cpu;
            }
        }
        ++turn;
        state.SetIterationTime(library);
        g_seconds["library"].push_back(library);
        g_seconds["pdftoppm"].push_back(reference);
        g_seconds["ratio"].push_back(library / reference);
        g_seconds["cpu_ratio"].push_back(libraryCpu / referenceCpu);
    }
    state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

// The office program in its jail and without it, in turns (the order alternating), each
// agent with its own profile made in the warm-up.
void BM_PresentationFirstPage(benchmark::State& state)
{
    CDocrender jailed, free;
    if (jailed.InitAgent(kPrinter, 300) != DOCRENDER_OK || free.InitAgent(kPrinter, 300) != DOCRENDER_OK) {
        state.SkipWithError("no agent");
        return;
    }
    DocrenderTools noJail;
    noJail.jail.clear();
    noJail.confine.clear();
    noJail.allowUnconfined = true;
    free.Engine()->SetTools(noJail);
    const std::string source = g_folder + "/talk.pptx";
    const std::string target = g_folder + "/out/talk.jpg";
    for (CDocrender* agent : {&jailed, &free})
        agent->ConvertDoc(source.c_str(), target.c_str());  // warm-up: the office profile is made
    int turn = 0;
    for (auto _ : state) {
        double seconds[2] = {};
        for (int k = 0; k < 2; ++k) {
            const int which = (k + turn) % 2;
            CDocrender* agent = which == 0 ? &jailed : &free;
            FirstPageSink sink(std::chrono::steady_clock::now());
            agent->Engine()->SetPageSink(&sink);
            if (agent->ConvertDoc(source.c_str(), target.c_str()) != DOCRENDER_OK) {
                state.SkipWithError("conversion failed");
                return;
            }
            agent->Engine()->SetPageSink(nullptr);
            seconds[which] = sink.First();
        }
        ++turn;
        state.SetIterationTime(seconds[0]);
        g_seconds["first_page"].push_back(seconds[0]);
        g_seconds["first_page_unjailed"].push_back(seconds[1]);
    }
}

BENCHMARK(BM_PdfPagesAgainstPdftoppm)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentationFirstPage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Min(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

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
        std::printf(
            "20-page PDF at 150 dpi: library %.1f pages/s (min %.0f ms, median %.0f ms), pdftoppm alone %.1f "
            "pages/s (min %.0f ms, median %.0f ms)\n",
            kPages / Median(lib), Min(lib) * 1000, Median(lib) * 1000, kPages / Median(ref), Min(ref) * 1000,
            Median(ref) * 1000);
        std::printf(
            "time ratio library / pdftoppm: median %.2fx, min %.2fx; of each pair: median %.2fx, min %.2fx "
            "(target at most 1.2x)\n",
            Median(lib) / Median(ref), Min(lib) / Min(ref), Median(g_seconds["ratio"]), Min(g_seconds["ratio"]));
        std::printf("CPU time ratio library / pdftoppm of each pair: median %.2fx, min %.2fx\n",
                    Median(g_seconds["cpu_ratio"]), Min(g_seconds["cpu_ratio"]));
    }
    const auto& first = g_seconds["first_page"];
    if (!first.empty()) {
        const auto& unjailed = g_seconds["first_page_unjailed"];
        std::printf(
            "presentation, time to first page: in the jail min %.0f ms, median %.0f ms; without it min %.0f "
            "ms, median %.0f ms\n",
            Min(first) * 1000, Median(first) * 1000, Min(unjailed) * 1000, Median(unjailed) * 1000);
    }
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    fs::remove_all(g_runFolder, ec);
    return 0;
}
