// The 50 ms poll tick with a stand-in conference manager and a hand-driven clock: how
// many receives one tick makes, the lost connection, and a room that never goes quiet.

#include <gtest/gtest.h>

#include "client/tests/MainTestEnv.h"

using namespace maintest;

namespace {

class FramePoll : public ::testing::Test {
protected:
    void SetUp() override { qv::SetDefaultClock(&clock); }
    void TearDown() override { qv::SetDefaultClock(nullptr); }

    ScriptedManager& Attach(std::deque<int> results, int repeat, std::uint32_t stepMs)
    {
        manager = std::make_unique<ScriptedManager>(std::move(results), repeat, &clock, stepMs);
        frame.AttachManager(manager.get(), [](IConfManager*) {});
        return *manager;
    }

    ClientDir dir;
    logintest::MessageCapture messages;
    qv::ManualClock clock{1000};
    std::unique_ptr<ScriptedManager> manager;  // outlives the frame
    OfflineFrame frame;
};

}  // namespace

TEST_F(FramePoll, PollsUntilNothingArrives)
{
    ScriptedManager& manager = Attach({3, 1, 0}, 0, 1);
    frame.DoOnTime();
    EXPECT_EQ(manager.calls, 3);
    EXPECT_FALSE(frame.IsReleased());
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(FramePoll, LostConnectionReleasesShowsTheTextAndCloses)
{
    ScriptedManager& manager = Attach({-1}, 0, 1);
    frame.DoOnTime();
    EXPECT_EQ(manager.calls, 1);
    EXPECT_TRUE(frame.IsReleased());
    EXPECT_TRUE(frame.IsQuitting());
    EXPECT_EQ(frame.ConfManager(), nullptr);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"错误|与会议服务器的连接已断开"}));
    ASSERT_TRUE(WaitUntil([&] { return frame.IsClosed(); }));
}

TEST_F(FramePoll, BusyRoomHandsTheUiThreadBackAfterTheBudget)
{
    // Every receive finds a message and takes 10 ms: a tick stops after 30 ms.
    ScriptedManager& manager = Attach({}, 5, 10);
    frame.DoOnTime();
    EXPECT_EQ(manager.calls, static_cast<int>(QMainFrame::kPollBudgetMs / 10));
    frame.DoOnTime();
    EXPECT_EQ(manager.calls, 2 * static_cast<int>(QMainFrame::kPollBudgetMs / 10));
    EXPECT_FALSE(frame.IsReleased());
}
