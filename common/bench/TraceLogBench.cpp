// Trace log writes per second to a file, and heap allocations per written line (target: 0).
#include "common/TraceLog.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Counts every allocation call the hooks or wrappers below see, from any thread; relaxed order is
// enough because only the difference across one Write is read.
std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizer its own hooks see every malloc.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
namespace {
void OnMalloc(const volatile void*, std::size_t)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void OnFree(const volatile void*) {}
// Installed while statics are initialized, so the hooks count before main runs any benchmark.
const int g_hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace
#else
// Otherwise the C library's allocator is wrapped.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
// Takes the C library's malloc for the whole program, counting each call before passing it on;
// free is not wrapped, since only allocations are counted.
extern "C" void* malloc(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
// Each realloc call counts once, whatever it does to the block.
extern "C" void* realloc(void* p, std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
#endif

namespace {

void BM_TraceLogFileWrite(benchmark::State& state)
{
    std::string dir = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string path = dir + "/bench.log";
    qv::ManualClock clock;
    CTraceLog log(TRACE_OUTPUT_FILE, TRACE_LEVEL_INFO, path.c_str(), 0);
    log.SetClock(&clock);
    // Written before the loop, so allocations only a first write makes are kept out of the count.
    log.Write("warm-up %d\n", 0);
    std::uint64_t allocations = 0;
    std::uint32_t i = 0;
    for (auto _ : state) {
        // Reopening 4096 bytes short of kCap (at 10481664 bytes) keeps the file below its size
        // cap, so the timed lines never include the cap's handling; the reopen itself is not
        // timed.
        if (log.BytesWritten() > CTraceLog::kCap - 4096) {
            state.PauseTiming();
            log.Open(path.c_str(), 0);
            state.ResumeTiming();
        }
        std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
        // Every 1024th line (i = 1024, 2048, ...) the manual clock moves on, so time lines are
        // part of what is measured.
        if ((++i & 1023) == 0)
            clock.Advance(1000);  // a time line now and then
        log.Write("CConfManager::OnRecv 2-%u,%d,%s\n", i, static_cast<int>(i * 7), "NOTIFY_NEW_USER");
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    // Allocations averaged over all iterations; 0 meets the target main prints.
    state.counters["allocs_per_line"] = double(allocations) / double(state.iterations());
    // kIsRate divides the iteration count by the elapsed time, giving lines per second.
    state.counters["lines_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    log.Close();
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing.
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_TraceLogFileWrite);

}  // namespace

// Its own main, so the target is printed after every benchmark has run.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("target: 0 allocations per line\n");
    return 0;
}
