// The video rotation on a hand-driven clock: the period's limits, candidates from the
// members' cameras, the first step 100 ms after the start and the next ones a period
// apart (asked of the UI thread, run there), the queue order after a step, hidden windows
// skipped, and Stop / the last RemoveWindow ending the worker at once. No sleeps.

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "client/panels/Qdlgbase.h"
#include "client/panels/VideoCycle.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/RoomTestSupport.h"
#include "platform/Clock.h"

namespace {

// The main frame as the rotation sees it: counts the steps the worker asks for and
// shows cameras in windows by a map.
class Host : public IVideoCycleHost {
public:
    void PostRotation() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_posted;
        m_changed.notify_all();
    }
    WORD SwitchWindowMember(Qdlgbase* window, WORD mediaId) override
    {
        const WORD previous = shown[window];
        shown[window] = mediaId;
        ++switches;
        return previous;
    }
    bool IsRotationVisible(Qdlgbase* window) override { return hidden != window; }

    // Waits (10 s at most) until the worker has asked for count steps.
    bool WaitPosted(int count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_posted >= count; });
    }
    int Posted()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_posted;
    }

    std::map<Qdlgbase*, WORD> shown;
    Qdlgbase* hidden = nullptr;
    int switches = 0;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_posted = 0;
};

class VideoRotation : public ::testing::Test {
protected:
    VideoRotation() : window1(nullptr), window2(nullptr)
    {
        cycle.SetHost(&host);
        cycle.SetClock(&clock);
        cycle.SetUserManager(&members);
        members.Add(8, "张伟").bHasVideo = 0x01;
        members.Add(12, "李娜").bHasVideo = 0x05;
        members.Add(16, "王芳").bHasVideo = 0x01;
    }
    ~VideoRotation() override { cycle.Stop(); }

    static void SetUpTestSuite() { logintest::EnsureApp(); }

    // Moves the clock and lets the worker look at it.
    void Advance(std::uint32_t ms)
    {
        clock.Advance(ms);
        cycle.Wake();
    }

    qv::ManualClock clock{1000};
    roomtest::MemberTable members;
    Host host;
    Qdlgbase window1, window2;
    CVideoCycle cycle;
};

}  // namespace

TEST_F(VideoRotation, IntervalIsClampedTo5000Through500000)
{
    const std::pair<DWORD, DWORD> cases[] = {{1000, 5000}, {600000, 500000}, {6000, 6000},
                                             {5000, 5000}, {500000, 500000}, {0, 5000}};
    for (const auto& [given, kept] : cases) {
        cycle.SetInterval(given);
        EXPECT_EQ(cycle.Interval(), kept) << given;
    }
}

TEST_F(VideoRotation, CandidatesAreTheMembersPresentCamerasOnce)
{
    cycle.AddUser(12);
    EXPECT_EQ(cycle.Candidates(), (std::vector<WORD>{12, 14}));
    cycle.AddUser(12);
    EXPECT_EQ(cycle.Candidates(), (std::vector<WORD>{12, 14}));
    cycle.AddCandidate(13);  // no camera 1
    cycle.AddCandidate(20);  // not in the room
    cycle.AddCandidate(0);
    EXPECT_EQ(cycle.Candidates(), (std::vector<WORD>{12, 14}));
    cycle.RemoveUser(12);
    EXPECT_TRUE(cycle.Candidates().empty());
}

TEST_F(VideoRotation, FirstStepAfter100MsThenOnePeriodApart)
{
    cycle.AddUser(8);
    cycle.AddUser(12);
    cycle.AddUser(16);  // queue: 8, 12, 14, 16
    host.shown[&window1] = 40;
    cycle.AddWindow(&window1);
    cycle.AddWindow(&window2);
    cycle.AddWindow(&window1);
    EXPECT_TRUE(cycle.IsRunning());
    EXPECT_TRUE(cycle.IsRotating(&window2));

    Advance(99);
    Advance(1);
    ASSERT_TRUE(host.WaitPosted(1));
    cycle.RotateDue();  // as the UI thread runs the posted step
    EXPECT_EQ(host.shown[&window1], 8);
    EXPECT_EQ(host.shown[&window2], 12);
    // The cameras not shown, then the one window 1 showed before (window 2 was empty).
    EXPECT_EQ(cycle.Candidates(), (std::vector<WORD>{14, 16, 40}));

    // The next step one period (6,000 ms) later, not before.
    Advance(5999);
    Advance(1);
    ASSERT_TRUE(host.WaitPosted(2));
    cycle.RotateDue();
    EXPECT_EQ(host.shown[&window1], 14);
    EXPECT_EQ(host.shown[&window2], 16);
    EXPECT_EQ(cycle.Candidates(), (std::vector<WORD>{40, 8, 12}));
    EXPECT_EQ(host.Posted(), 2) << "exactly one step per period";
}

TEST_F(VideoRotation, HiddenWindowsAreSkippedAndAnEmptyQueueChangesNothing)
{
    cycle.AddUser(8);
    host.hidden = &window2;
    cycle.AddWindow(&window2);
    cycle.AddWindow(&window1);
    Advance(100);
    ASSERT_TRUE(host.WaitPosted(1));
    cycle.RotateDue();
    EXPECT_EQ(host.shown[&window1], 8);
    EXPECT_EQ(host.shown.count(&window2) ? host.shown[&window2] : 0, 0);
    EXPECT_TRUE(cycle.Candidates().empty());

    host.hidden = nullptr;
    const int switches = host.switches;
    Advance(6000);
    ASSERT_TRUE(host.WaitPosted(2));
    cycle.RotateDue();
    EXPECT_EQ(host.switches, switches) << "nothing to show: nothing changes";
}

TEST_F(VideoRotation, RemovingTheLastWindowOrStopEndsTheWorkerAtOnce)
{
    cycle.AddUser(12);
    cycle.AddWindow(&window1);
    cycle.AddWindow(&window2);
    cycle.RemoveWindow(&window1);
    EXPECT_TRUE(cycle.IsRunning());
    cycle.RemoveWindow(&window2);  // joins a worker waiting out a 100 ms step on a frozen clock
    EXPECT_FALSE(cycle.IsRunning());
    cycle.RotateDue();
    EXPECT_EQ(host.switches, 0) << "a step posted before the end does nothing";

    // Started again; Stop forgets the windows and candidates too.
    cycle.SetInterval(500000);
    cycle.AddWindow(&window1);
    Advance(100);
    ASSERT_TRUE(host.WaitPosted(1));
    cycle.Stop();  // the worker now waits out a 500 s period
    EXPECT_FALSE(cycle.IsRunning());
    EXPECT_FALSE(cycle.IsRotating(&window1));
    EXPECT_TRUE(cycle.Candidates().empty());
}
