#pragma once
// Time as the suite's logic sees it: a wrapping u32 millisecond tick and the wall clock
// in whole seconds. Time-driven code takes an IClock so tests can drive it by hand.

#include <atomic>
#include <cstdint>
#include <ctime>

namespace qv {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; wraps after 2^32 like GetTickCount.
    virtual std::uint32_t TickMs() = 0;
    // Seconds since the epoch, as time() gives them.
    virtual std::time_t WallSeconds() = 0;
};

// The real clock: steady_clock for ticks, the system clock for wall time.
class SystemClock final : public IClock {
public:
    std::uint32_t TickMs() override;
    std::time_t WallSeconds() override;
    static SystemClock& Instance();
};

// A clock that moves only when told to; for tests.
class ManualClock final : public IClock {
public:
    explicit ManualClock(std::uint32_t tickMs = 0, std::time_t wallSeconds = 1700000000)
        : m_tick(tickMs), m_wall(wallSeconds)
    {}
    std::uint32_t TickMs() override { return m_tick.load(); }
    std::time_t WallSeconds() override { return m_wall.load(); }
    void SetTick(std::uint32_t ms) { m_tick.store(ms); }
    void SetWall(std::time_t s) { m_wall.store(s); }
    // Moves the tick by ms and the wall clock by the whole seconds the tick crossed.
    void Advance(std::uint32_t ms);

private:
    std::atomic<std::uint32_t> m_tick;
    std::atomic<std::time_t> m_wall;
    std::atomic<std::uint32_t> m_subSecond{0};
};

// The process-wide default clock (the system clock unless a test installs another).
IClock& DefaultClock();
void SetDefaultClock(IClock* clock);  // nullptr restores the system clock

// GetTickCount of the default clock.
std::uint32_t GetTickCount();

// Signed distance from `earlier` to `later` on the wrapping tick.
inline std::int32_t TickDiff(std::uint32_t later, std::uint32_t earlier)
{
    return static_cast<std::int32_t>(later - earlier);
}

void SleepMs(std::uint32_t ms);

}  // namespace qv
