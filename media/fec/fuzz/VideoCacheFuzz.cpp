// The playout cache driven by the input on the injected clock: frames put with the
// timestamps the input gives, time moved on by small steps and by large jumps, and the
// cache's state read in between. Every frame played must be one that was put, whole.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/fec/VideoCache.h"

namespace {

struct Played {
    int count = 0;
};

// Frame bytes: a fixed pattern, stamped with the frame's length and seed at the front
// and its seed at the back, so a frame can be checked without knowing the order.
const std::vector<BYTE>& Pattern()
{
    static const std::vector<BYTE> pattern = [] {
        std::vector<BYTE> p(CVideoCache::kMaxFrameSize + 2);
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<BYTE>(i * 7);
        return p;
    }();
    return pattern;
}

// Puts a frame made in place in one reused buffer: copying large frames is what the
// sanitizers make slow.
void PutFrame(CVideoCache& cache, DWORD timestamp, int length)
{
    static std::vector<BYTE> buffer = Pattern();
    BYTE* frame = buffer.data();
    if (length >= 16) {
        std::memcpy(frame, &length, 4);
        std::memcpy(frame + 4, &timestamp, 4);
        std::memcpy(frame + length - 4, &timestamp, 4);
    }
    cache.Put(timestamp, frame, length);
    std::memcpy(frame, Pattern().data(), std::min(length, 8));
    if (length >= 16)
        std::memcpy(frame + length - 4, Pattern().data() + length - 4, 4);
}

void OnFrame(void* context, const BYTE* frame, int length)
{
    static_cast<Played*>(context)->count++;
    if (length <= 0 || length > CVideoCache::kMaxFrameSize)
        std::abort();
    if (length < 16)
        return;
    int stated = 0;
    DWORD seed = 0;
    DWORD tail = 0;
    std::memcpy(&stated, frame, 4);
    std::memcpy(&seed, frame + 4, 4);
    std::memcpy(&tail, frame + length - 4, 4);
    if (stated != length || tail != seed ||
        std::memcmp(frame + 8, Pattern().data() + 8, std::min(length - 12, 64)) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    qv::ManualClock clock(input.U32());
    Played played;
    int put = 0;
    int largeFrames = 0;
    {
        CVideoCache cache(&clock, "/nonexistent/tkmeeting.ini");
        cache.Open(&played, OnFrame);
        for (int step = 0; step < 600 && !input.Empty(); ++step) {
            switch (input.U8() % 7) {
            case 0: {  // a frame stamped relative to now
                const DWORD timestamp = clock.TickMs() + static_cast<std::int16_t>(input.U16());
                PutFrame(cache, timestamp, 1 + input.U16() % 12000);
                ++put;
                break;
            }
            case 1: {  // a frame with any timestamp and size
                const DWORD timestamp = input.U32();
                PutFrame(cache, timestamp, 1 + input.U16());
                ++put;
                break;
            }
            case 2:
            case 3: {
                clock.Advance(input.U8());
                const DWORD wait = cache.Tick();
                if (wait > CVideoCache::kMaxWait)
                    std::abort();
                break;
            }
            case 4:
                clock.Advance(input.U32());
                cache.Tick();
                break;
            case 5: {
                DWORD playout = 0;
                const bool any = cache.FirstPlayoutTime(&playout);
                const int queued = cache.QueueLength();
                if (any != (queued > 0) || queued > CVideoCache::kMaxQueuedFrames)
                    std::abort();
                (void)cache.BaseDelay();
                break;
            }
            case 6: {  // a frame at the size limit, or just past it (a few: large copies are slow)
                if (++largeFrames > 3)
                    break;
                PutFrame(cache, clock.TickMs(), CVideoCache::kMaxFrameSize - 1 + input.U8() % 3);
                ++put;
                break;
            }
            }
        }
        cache.Stop();
    }
    if (played.count > put)
        std::abort();
    return 0;
}
