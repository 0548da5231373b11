#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace qv {

std::uint32_t SystemClock::TickMs()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::time_t SystemClock::WallSeconds()
{
    return std::time(nullptr);
}

SystemClock& SystemClock::Instance()
{
    static SystemClock clock;
    return clock;
}

void ManualClock::Advance(std::uint32_t ms)
{
    m_tick.fetch_add(ms);
    std::uint32_t sub = m_subSecond.load() + ms;
    m_wall.fetch_add(static_cast<std::time_t>(sub / 1000));
    m_subSecond.store(sub % 1000);
}

namespace {
std::atomic<IClock*> g_defaultClock{nullptr};
}

IClock& DefaultClock()
{
    IClock* clock = g_defaultClock.load();
    return clock ? *clock : SystemClock::Instance();
}

void SetDefaultClock(IClock* clock)
{
    g_defaultClock.store(clock);
}

std::uint32_t GetTickCount()
{
    return DefaultClock().TickMs();
}

void SleepMs(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace qv
