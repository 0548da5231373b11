// Throughput of qtcpc over loopback against plain blocking send/recv of the same bytes on
// a loopback TCP pair, and the heap allocations per message.

#include "platform/qtcpc/FramedConnection.h"
#include "platform/qtcpc/qtcpc.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {
// Counts every operator new from all threads; relaxed order is enough since only totals are read.
std::atomic<std::uint64_t> g_allocations{0};
}

// The replacements below pair operator new with free on purpose; GCC cannot see that
// both sides are replaced together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request still gets its own pointer; failure throws as the standard operator new
    // does.
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    // Array allocations go through the same counter.
    return operator new(n);
}
void operator delete(void* p) noexcept
{
    // Every delete frees with free to match the malloc above.
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Receive buffer size, at least the largest benchmarked message.
constexpr int kCapacity = 65536;

// Bytes per second of each reported run ("BM_Qtcpc/64"), for the summary.
std::map<std::string, std::vector<double>> g_rates;

// Shows the usual table and keeps the rates of the runs it reports (the trial runs that
// size the iteration count are not reported) or their median.
class RateReporter : public benchmark::ConsoleReporter {
public:
    // OO_Tabular prints counters such as allocs_per_msg as columns.
    RateReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Set from SetBytesProcessed in Finish; runs without it or with an error are skipped.
            auto rate = run.counters.find("bytes_per_second");
            if (run.error_occurred || rate == run.counters.end()) {
                continue;
            }
            // Keys look like "BM_Qtcpc/64", the form main looks up.
            const std::string key = run.run_name.function_name + "/" + run.run_name.args;
            // Each repetition adds one rate; aggregates other than the median are ignored.
            if (run.run_type == Run::RT_Iteration) {
                g_rates[key].push_back(rate->second);
            } else if (run.aggregate_name == "median") {
                // The only figure left with --benchmark_report_aggregates_only.
                g_rates[key] = {rate->second};
            }
        }
        // Passed on so the console table still prints.
        ConsoleReporter::ReportRuns(runs);
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // E.g. {3,1,2} sorts to 1,2,3 giving 2; {4,1,3,2} gives (2+3)/2 = 2.5.
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Pair {
    int client = -1;
    int server = -1;
};

Pair TcpPair()
{
    qtcpc::Listener listener;
    // Port 0 takes a free port, read back through Port().
    listener.Listen("127.0.0.1", 0);
    Pair pair;
    pair.client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(listener.Port());
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    // The blocking connect completes through the listen backlog before Accept is called.
    if (connect(pair.client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    pair.server = listener.Accept(5000);
    int on = 1;
    // Both ends skip Nagle's algorithm, so 64-byte sends are not held back.
    setsockopt(pair.client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(pair.server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return pair;
}

void Finish(benchmark::State& state, std::size_t size, std::uint64_t allocations)
{
    // E.g. 1000 iterations of 64 bytes give 64000 bytes, which the library turns into
    // bytes_per_second.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
    // Allocations of both threads during the loop, divided by the messages received.
    state.counters["allocs_per_msg"] = double(allocations) / double(state.iterations());
}

// A server-side framed connection sends; the client handle receives, as a client does.
void BM_Qtcpc(benchmark::State& state)
{
    const std::size_t size = std::size_t(state.range(0));
    qtcpc::Listener listener;
    listener.Listen("127.0.0.1", 0);
    qtcpc_Startup();
    std::uint32_t handle = qtcpc_CreateSocket();
    if (qtcpc_Connect(handle, "127.0.0.1", listener.Port()) == 0) {
        state.SkipWithError("connect failed");
        return;
    }
    // The server end owns the accepted socket through FramedConnection.
    qtcpc::FramedConnection server(listener.Accept(5000));
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        std::vector<char> message(size, 'm');
        // Send blocks once the socket buffer is full, so the sender runs ahead by at most what the
        // stream buffers.
        while (!stop.load(std::memory_order_relaxed) && server.Send(message.data(), int(size)) == int(size)) {
        }
    });
    std::vector<char> buffer(kCapacity);
    // Counts from here on, after setup, in both threads.
    const std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        // Each iteration must receive exactly one whole message of the given size.
        if (qtcpc_Recv(handle, buffer.data(), kCapacity) != int(size)) {
            state.SkipWithError("receive failed");
            break;
        }
    }
    const std::uint64_t allocations = g_allocations.load() - before;
    stop = true;
    // Shutdown wakes a sender blocked in Send, so join returns.
    server.Shutdown();
    sender.join();
    qtcpc_Disconnect(handle);
    qtcpc_CloseSocket(&handle);
    qtcpc_Cleanup();
    Finish(state, size, allocations);
}

// The same bytes with plain blocking send/recv, message by message.
void BM_PlainSocket(benchmark::State& state)
{
    const std::size_t size = std::size_t(state.range(0));
    Pair pair = TcpPair();
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        std::vector<char> message(size, 'm');
        // No framing: messages go back to back and the receiver reads exactly size bytes per
        // iteration.
        while (!stop.load(std::memory_order_relaxed)) {
            std::size_t sent = 0;
            while (sent < size) {
                // MSG_NOSIGNAL makes a send after shutdown return an error instead of raising
                // SIGPIPE.
                ssize_t n = send(pair.server, message.data() + sent, size - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    return;
                }
                sent += std::size_t(n);
            }
        }
    });
    std::vector<char> buffer(kCapacity);
    const std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        std::size_t have = 0;
        while (have < size) {
            ssize_t n = recv(pair.client, buffer.data() + have, size - have, 0);
            if (n <= 0) {
                state.SkipWithError("receive failed");
                break;
            }
            have += std::size_t(n);
        }
    }
    const std::uint64_t allocations = g_allocations.load() - before;
    stop = true;
    // Shutting down both ends makes a blocked send or recv fail, so the sender thread ends.
    shutdown(pair.server, SHUT_RDWR);
    shutdown(pair.client, SHUT_RDWR);
    sender.join();
    close(pair.server);
    close(pair.client);
    Finish(state, size, allocations);
}

// Wall-clock time, since the work is split across two threads.
BENCHMARK(BM_PlainSocket)->Arg(64)->Arg(65536)->UseRealTime();
BENCHMARK(BM_Qtcpc)->Arg(64)->Arg(65536)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (std::size_t size : {std::size_t(64), std::size_t(65536)}) {
        auto plain = g_rates.find("BM_PlainSocket/" + std::to_string(size));
        auto framed = g_rates.find("BM_Qtcpc/" + std::to_string(size));
        // Skipped when either benchmark was filtered out or reported no rate.
        if (plain == g_rates.end() || framed == g_rates.end()) {
            continue;
        }
        // Medians over the repetitions (--benchmark_repetitions=N).
        const double p = Median(plain->second);
        // E.g. 900 MB/s against 1000 MB/s prints 0.90; a zero plain rate prints 0.
        const double q = Median(framed->second);
        std::printf(
            "qtcpc / plain socket throughput, %zu-byte messages: %.2f"
            " (%.1f vs %.1f MB/s)\n",
            size, p > 0 ? q / p : 0.0, q / 1e6, p / 1e6);
    }
    std::printf("target: at least 0.80 for 65536-byte messages, 0 allocations per message\n");
    return 0;
}
