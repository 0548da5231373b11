// Writing a recording against writing the same record bytes with stdio (both buffered,
// into the page cache), and opening it (the scan that builds the time index) against
// reading the same file through stdio. Prints min and median ratios at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "outside/recfile/RecFileReader.h"
#include "outside/recfile/RecFileWriter.h"
#include "outside/recfile/RecFormat.h"

namespace {

// One second holds 126 records with 77048 payload bytes, so 600 seconds carry about 46 million
// payload bytes before the chunk heads.
constexpr int kSeconds = 600;  // ten minutes of a busy room: about 45 MB

struct Piece {
    std::uint16_t type;
    std::string bytes;
};

// One second: 50 audio packets, 25 video frames of 3 packets, one state record.
const std::vector<Piece>& OneSecond()
{
    // Built once and shared by every iteration and both write benchmarks, so the writer and stdio
    // write identical record bytes.
    static const std::vector<Piece> second = [] {
        std::vector<Piece> pieces;
        for (int i = 0; i < 50; ++i)
            pieces.push_back({REC_STREAM_AUDIO, std::string(46, 'a')});
        for (int i = 0; i < 75; ++i)
            pieces.push_back({REC_STREAM_VIDEO, std::string(980, 'v')});
        pieces.push_back({REC_STREAM_COMMAND, std::string(1248, 's')});
        return pieces;
    }();
    return second;
}

std::string Path(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    // The process id in the name keeps runs that happen at the same time from sharing a file.
    return std::string(tmp ? tmp : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + ".qrf";
}

// Seconds per timed iteration, one vector per benchmark, compared by PrintRatio after all
// benchmarks have run.
std::vector<double> g_writer, g_stdioWrite, g_open, g_stdioRead;

template <class F>
void Timed(benchmark::State& state, std::vector<double>& out, F&& run)
{
    // The untimed first run means the file already exists and its pages have been touched before
    // timing starts.
    run();  // warm-up
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        out.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Ten minutes of records through the writer, on a clock that moves as they come.
void WriteRecording(const std::string& path)
{
    qv::ManualClock clock;
    CRecFileWriter writer(clock);
    writer.Open(path.c_str());
    for (int s = 0; s < kSeconds; ++s) {
        for (const auto& p : OneSecond()) {
            writer.Write(p.type, 1, p.bytes.data(), static_cast<std::uint32_t>(p.bytes.size()));
            // 1000 / 126 is 7 in integer arithmetic, so each second of records spans 882 ms of
            // clock and the recording lasts about 529 s, not 600.
            clock.Advance(1000 / 126);
        }
    }
    writer.Close();
}

void BM_RecordingWriter(benchmark::State& state)
{
    const std::string path = Path("bench-writer");
    Timed(state, g_writer, [&] { WriteRecording(path); });
    std::remove(path.c_str());
}
BENCHMARK(BM_RecordingWriter)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_StdioWriteSameBytes(benchmark::State& state)
{
    const std::string path = Path("bench-stdio");
    std::vector<char> buffer(64 * 1024);
    Timed(state, g_stdioWrite, [&] {
        FILE* f = std::fopen(path.c_str(), "wb");
        // A 64 KB stdio buffer matches the writer's own buffer size, so both sides hand the kernel
        // writes of similar size.
        std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
        for (int s = 0; s < kSeconds; ++s)
            for (const auto& p : OneSecond())
                std::fwrite(p.bytes.data(), 1, p.bytes.size(), f);
        std::fclose(f);
    });
    std::remove(path.c_str());
}
BENCHMARK(BM_StdioWriteSameBytes)->Unit(benchmark::kMillisecond)->Iterations(7);

const std::string& ReadPath()
{
    // The recording is written once, on first use, and is shared by the open and stdio read
    // benchmarks. main removes it.
    static const std::string path = [] {
        const std::string p = Path("bench-read");
        WriteRecording(p);
        return p;
    }();
    return path;
}

// The reader is only opened and never played, so this callback just returns 1.
int NoRecord(void*, std::uint16_t, std::uint16_t, const void*, std::uint16_t, std::uint32_t)
{
    return 1;
}

void BM_RecordingOpen(benchmark::State& state)
{
    Timed(state, g_open, [&] {
        // Open performs the scan being timed, and Duration is passed to DoNotOptimize so the
        // compiler cannot drop the work.
        CRecFileReader reader(&NoRecord, nullptr, qv::DefaultClock());
        if (!reader.Open(ReadPath().c_str()))
            state.SkipWithError("cannot open");
        benchmark::DoNotOptimize(reader.Duration());
    });
}
BENCHMARK(BM_RecordingOpen)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_StdioReadFile(benchmark::State& state)
{
    std::vector<char> block(64 * 1024);
    Timed(state, g_stdioRead, [&] {
        FILE* f = std::fopen(ReadPath().c_str(), "rb");
        // The loop stops at the first short block, which is the file's last partial block or end
        // of file.
        while (std::fread(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
    });
}
BENCHMARK(BM_StdioReadFile)->Unit(benchmark::kMillisecond)->Iterations(7);

double Min(std::vector<double> v)
{
    return *std::min_element(v.begin(), v.end());
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Takes the upper middle element for even counts. With 7 iterations it is index 3.
    return v[v.size() / 2];
}

void PrintRatio(const char* what, const std::vector<double>& ours, const std::vector<double>& ref)
{
    // A benchmark filtered out on the command line leaves its vector empty, and then no ratio is
    // printed.
    if (ours.empty() || ref.empty())
        return;
    // A ratio above 1 means the recording code took longer than stdio.
    std::printf("%s: min %.2f (%.1f ms vs %.1f ms), median %.2f\n", what, Min(ours) / Min(ref), Min(ours) * 1e3,
                Min(ref) * 1e3, Median(ours) / Median(ref));
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintRatio("recording writer / stdio writing the same record bytes", g_writer, g_stdioWrite);
    PrintRatio("recording open (scan and index) / stdio reading the file", g_open, g_stdioRead);
    // ReadPath writes the recording on its first call, so the file is removed only when the open
    // benchmark ran. Calling ReadPath otherwise would create the file just to delete it.
    if (!g_open.empty())
        std::remove(ReadPath().c_str());
    benchmark::Shutdown();
    return 0;
}
