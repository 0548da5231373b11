#pragma once
// What the benchmarks between two members share: the clock they read, a notify sink that
// waits for the UDP link, percentiles, and the loopback options.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "media/control/IConfMediaNotify.h"
#include "media/control/MediaControl.h"

namespace memberbench {

inline double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class QuietNotify : public IConfMediaNotify {
public:
    void OnLoginMediaServer(BOOL) override {}
    void OnLoginStreamServer(BOOL b) override
    {
        std::lock_guard guard(lock);
        linked = b != 0;
        changed.notify_all();
    }
    void OnStartSendVideo(WORD, BOOL) override {}
    void OnChangeVideoSize(WORD, WORD) override {}
    void OnStopSendVideo(WORD, BOOL) override {}
    void OnStartSendAudio(BOOL b) override
    {
        std::lock_guard guard(lock);
        sendingAudio = b != 0;
        changed.notify_all();
    }
    void OnStopSendAudio(BOOL) override {}

    bool WaitLinked()
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return linked; });
    }
    bool WaitSendingAudio()
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return sendingAudio; });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool linked = false;
    bool sendingAudio = false;
};

inline double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t index = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[index];
}

inline ST_MEDIA_CONTROL_OPTIONS LoopbackOptions()
{
    ST_MEDIA_CONTROL_OPTIONS options;
    options.stream.wBasePort = 0;
    options.stream.nPortTries = 1;
    options.stream.strBindAddress = "127.0.0.1";
    return options;
}

// One iteration a latency (ms) that other threads put into `latencies` under `lock` and
// announce on `arrived`; every one taken is kept in `samples`. `missing` ends the run when
// none comes within 10 s.
inline void TakeLatencies(benchmark::State& state, std::mutex& lock, std::condition_variable& arrived,
                          std::deque<double>& latencies, std::vector<double>& samples, const char* missing)
{
    for (auto _ : state) {
        std::unique_lock guard(lock);
        if (!arrived.wait_for(guard, std::chrono::seconds(10), [&] { return !latencies.empty(); })) {
            state.SkipWithError(missing);
            break;
        }
        const double ms = latencies.front();
        latencies.pop_front();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
}

// The median and p95 counters; the median.
inline double ReportLatencies(benchmark::State& state, const std::vector<double>& samples)
{
    const double median = Percentile(samples, 0.5);
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = Percentile(samples, 0.95);
    return median;
}

// Both members (their engines already set up) start and log in to the server on
// loopback; false when their UDP links do not come up.
inline bool JoinBoth(CMediaControl& a, CMediaControl& b, QuietNotify& na, QuietNotify& nb, WORD idA, WORD idB,
                     WORD port)
{
    const ST_MEDIA_CONTROL_OPTIONS options = LoopbackOptions();
    a.Init();
    b.Init();
    a.SetOptions(options);
    b.SetOptions(options);
    a.SetNotify(&na);
    b.SetNotify(&nb);
    a.LoginMediaServer(idA, "127.0.0.1", port, 1);
    b.LoginMediaServer(idB, "127.0.0.1", port, 1);
    return na.WaitLinked() && nb.WaitLinked();
}

}  // namespace memberbench
