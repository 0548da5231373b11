#pragma once
// What the benchmarks between two members share: the clock they read, a notify sink that
// waits for the UDP link, percentiles, and the loopback options.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "media/control/IConfMediaNotify.h"
#include "media/control/MediaControlBase.h"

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
    if (v.empty()) return 0;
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

}  // namespace memberbench
