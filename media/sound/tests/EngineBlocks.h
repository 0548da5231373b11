#pragma once
// Stands for the audio engine in device tests: gathers the samples of captured blocks,
// and as a player's callback hands out `source` block by block (silence after it).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "media/audio/AudioBuffer.h"
#include "media/sound/ISoundBackend.h"

struct EngineBlocks {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<short> got;
    std::vector<short> source;
    std::size_t played = 0;

    static int OnCaptured(void* ctx, CAudioBuffer** block)
    {
        auto* self = static_cast<EngineBlocks*>(ctx);
        std::lock_guard<std::mutex> guard(self->lock);
        self->got.insert(self->got.end(), (*block)->Samples(), (*block)->Samples() + (*block)->size / 2);
        self->changed.notify_all();
        return 0;
    }
    static int OnPlayed(void* ctx, CAudioBuffer** block)
    {
        auto* self = static_cast<EngineBlocks*>(ctx);
        std::lock_guard<std::mutex> guard(self->lock);
        short* out = (*block)->Samples();
        for (std::uint32_t i = 0; i < (*block)->size / 2; ++i)
            out[i] = self->played < self->source.size() ? self->source[self->played++] : 0;
        self->changed.notify_all();
        return 0;
    }
    std::size_t Captured()
    {
        std::lock_guard<std::mutex> guard(lock);
        return got.size();
    }
    bool WaitCaptured(std::size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return got.size() >= n; });
    }
    bool WaitPlayedOut()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return played >= source.size(); });
    }
};

// Position of the device called `name` in a device list, -1 when absent.
inline int IndexOf(const std::vector<SoundDeviceInfo>& list, const std::string& name)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}
