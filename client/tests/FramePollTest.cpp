// The 50 ms poll tick with a stand-in conference manager and a hand-driven clock: how
// many receives one tick makes, the lost connection, and a room that never goes quiet.

#include <gtest/gtest.h>

#include <deque>

#include "client/tests/MainTestEnv.h"

using namespace maintest;

namespace {

// Answers PollRecv from a script; every call moves the clock by stepMs.
class ScriptedManager final : public IConfManager {
public:
    ScriptedManager(qv::ManualClock& clock, std::deque<int> results, int repeat, std::uint32_t stepMs)
        : m_clock(clock), m_results(std::move(results)), m_repeat(repeat), m_step(stepMs) {}
    int calls = 0;

    int PollRecv() override
    {
        ++calls;
        m_clock.Advance(m_step);
        if (m_results.empty())
            return m_repeat;
        const int result = m_results.front();
        m_results.pop_front();
        return result;
    }
    void SetNotify(IConfNotify*) override {}
    IConfUserManager* GetUserManager() override { return nullptr; }
    ST_CONFERENCE_INFO* GetConfInfo() override { return nullptr; }
    int ConnectServerList(const ST_SERVER_ADDR*, int, const char*, char*) override { return -1; }
    int ConnectServer(const char*, WORD, const char*, char*, ST_SERVER_ADDR**) override { return -1; }
    int GetUpdateServerAddr(GUID, const char*, ST_UPDATE_SERVER_ADDR**) override { return -1; }
    int GetConfList(const char*, const char*, ST_CONF_LIST_ITEM**, int*) override { return -1; }
    void FreeConfList() override {}
    int LoginConf(DWORD, const char*, const char*, BYTE) override { return -1; }
    WORD GetKickLeftTime() override { return 0; }
    int GetLastTransmitData(void*, int) override { return 0; }
    int UpdateDeviceInfo(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) override { return 0; }
    int ObtainLeading() override { return 0; }
    int AbandonLeading() override { return 0; }
    int AwardLeading(WORD, BYTE) override { return 0; }
    int ObtainChair(const char*) override { return 0; }
    int AbandonChair() override { return 0; }
    int LockConf(bool) override { return 0; }
    int KickUser(WORD, WORD, const char*) override { return 0; }
    int TransmitData(WORD, WORD, const void*, DWORD) override { return 0; }
    int RecvVideo(WORD) override { return 0; }
    int BroadcastVideo(WORD, BYTE) override { return 0; }
    int RequestSpeek(bool) override { return 0; }
    int AwardSpeek(WORD, BYTE) override { return 0; }
    int SendReserved352(BYTE) override { return 0; }
    int SendReserved356() override { return 0; }
    int GetConfPrivateData(WORD, WORD) override { return 0; }
    int SetConfPrivateData(WORD, DWORD, const void*, BYTE) override { return 0; }
    int GetUserPrivateData(WORD, WORD, WORD) override { return 0; }
    int SetUserPrivateData(WORD, WORD, DWORD, const void*, BYTE) override { return 0; }
    void CloseConf() override {}

private:
    qv::ManualClock& m_clock;
    std::deque<int> m_results;
    int m_repeat;
    std::uint32_t m_step;
};

class PollFrame : public QMainFrame {
public:
    using CConfClient::AttachManager;
};

class FramePoll : public ::testing::Test {
protected:
    void SetUp() override { qv::SetDefaultClock(&clock); }
    void TearDown() override { qv::SetDefaultClock(nullptr); }

    ScriptedManager& Attach(std::deque<int> results, int repeat, std::uint32_t stepMs)
    {
        manager = std::make_unique<ScriptedManager>(clock, std::move(results), repeat, stepMs);
        frame.AttachManager(manager.get(), [](IConfManager*) {});
        return *manager;
    }

    ClientDir dir;
    logintest::MessageCapture messages;
    qv::ManualClock clock{1000};
    std::unique_ptr<ScriptedManager> manager;  // outlives the frame
    PollFrame frame;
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
