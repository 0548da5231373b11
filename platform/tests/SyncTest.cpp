/*
 * Checks event, semaphore and manual-clock behaviour; waits with a zero timeout report the current
 * state without blocking.
 */
#include "platform/Clock.h"
#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qv;

TEST(Sync, AutoResetEventReleasesOneWaiterAndResets)
{
    CEvent event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
}

TEST(Sync, ManualResetEventStaysSignalled)
{
    // Wait(kInfinite) returns once the other thread sets the event, and the event stays set for
    // the next wait.
    CEvent event(true, false);
    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.Wait(kInfinite));
    EXPECT_TRUE(event.Wait(0));
    setter.join();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Sync, SemaphoreHonoursItsMaximum)
{
    CSemaphore sem(0, 2);
    EXPECT_TRUE(sem.Release(2));
    // The count is already at its maximum of 2, so releasing one more fails.
    EXPECT_FALSE(sem.Release(1));
    EXPECT_TRUE(sem.Wait(0));
    EXPECT_TRUE(sem.Wait(0));
    EXPECT_FALSE(sem.Wait(0));
}

TEST(Clock, ManualClockCarriesWholeSecondsAndTickWraps)
{
    // Starts 256 ms before the 32-bit tick wraps; 1200 ms in total carries one whole wall second.
    ManualClock clock(0xFFFFFF00u, 100);
    clock.Advance(600);
    EXPECT_EQ(clock.TickMs(), 0xFFFFFF00u + 600u);  // wrapped
    EXPECT_EQ(clock.WallSeconds(), 100);
    clock.Advance(600);
    EXPECT_EQ(clock.WallSeconds(), 101);
    // Later minus earlier across the wrap: 0x10 is 0x20 ticks after 0xFFFFFFF0.
    EXPECT_EQ(TickDiff(0x10u, 0xFFFFFFF0u), 0x20);
}
