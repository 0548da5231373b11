// Import of a 20-page text document into page pictures: the whole conversion, and the
// share of it spent in the office suite (the rest is poppler rendering the pages).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "whiteboard/DocConverter.h"
#include "whiteboard/tests/DocImportSinks.h"
#include "docconv/tests/ConvertCorpus.h"

namespace {

// Builds an RTF source of 20 pages, each of 30 numbered lines in 14-point Helvetica, with a \page
// break before every page but the first.
std::string TwentyPageRtf()
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs28 ";
    for (int page = 1; page <= 20; ++page) {
        if (page > 1)
            rtf += "\\page ";
        for (int line = 0; line < 30; ++line) {
            rtf += "Page " + std::to_string(page) + ", line " + std::to_string(line) +
                   ": the quick brown fox jumps over the lazy dog.\\par ";
        }
    }
    return rtf + "}";
}

void BM_ImportTwentyPageDocument(benchmark::State& state)
{
    const std::string folder = doccorpus::MakeFolder("bench");
    const std::string source = folder + "/Twenty.rtf";
    doccorpus::WriteFile(source, TwentyPageRtf());
    // The converter writes into this temp subfolder, so it is made once before the runs.
    std::filesystem::create_directories(folder + "/temp");
    double officeMs = 0, totalMs = 0;
    int pages = 0;
    for (auto _ : state) {
        doccorpus::ConvertLog log;
        CDocConverter converter;
        converter.SetSink(&log);
        // The clock starts before Start because the conversion finishes only when the sink reports
        // its end.
        const auto begin = std::chrono::steady_clock::now();
        converter.Start(source.c_str(), (folder + "/temp").c_str());
        DocConvertResult result;
        // Waits up to 600 s for the end report; a timeout or any end other than Done flags the
        // error and leaves the loop.
        if (!log.WaitEnd(&result, std::chrono::seconds(600)) || result.end != DocConvertResult::End::Done) {
            state.SkipWithError("conversion failed");
            break;
        }
        // Waits on the converter after its end report, before the elapsed time is taken.
        converter.Wait();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        officeMs += converter.LastOfficeMs();
        pages = result.pages;
    }
    state.counters["pages"] = pages;
    // Both totals sum over all runs, so the share is a ratio of sums: 3 runs of 1,000 ms with 400
    // ms of office each give 40.
    state.counters["office_share_pct"] = totalMs > 0 ? officeMs * 100.0 / totalMs : 0;
    // kAvgIterations divides the summed office time by the number of runs.
    state.counters["office_ms"] = benchmark::Counter(officeMs, benchmark::Counter::kAvgIterations);
    // Removes the source, the temp folder and whatever the conversion wrote there.
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ImportTwentyPageDocument)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
