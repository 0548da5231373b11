// Two clients in one room under offscreen Qt: what each sees of the other, the chair's
// actions reaching the other client, removal, and the end of the conference server.

#include <gtest/gtest.h>

#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgUserList.h"
#include "client/tests/MainTestEnv.h"

using namespace maintest;

namespace {

class FrameRoom : public ChairAndMember {
protected:
    void SetUp() override
    {
        ChairAndMember::SetUp();
        ASSERT_TRUE(WaitUntil([&] {
            const auto* row = member->UserList()->FindUser(chairId);
            return row && row->bUserType == 0 && chair->UserList()->FindUser(memberId);
        }));
    }
};

}  // namespace

TEST_F(FrameRoom, EachSeesTheOtherInTableAndList)
{
    EXPECT_NE(chair->FindUser(memberId), nullptr);
    EXPECT_NE(member->FindUser(chairId), nullptr);
    const auto* seenByMember = member->UserList()->FindUser(chairId);
    const auto* seenByChair = chair->UserList()->FindUser(memberId);
    ASSERT_NE(seenByMember, nullptr);
    ASSERT_NE(seenByChair, nullptr);
    EXPECT_STREQ(seenByMember->szUserName, "alice");
    EXPECT_STREQ(seenByChair->szUserName, "bob");
    EXPECT_EQ(chair->UserList()->Count(), 2);
    EXPECT_EQ(member->UserList()->Count(), 2);
    // The one who came second was announced to the first.
    EXPECT_NE(History(*chair).find("新用户 bob(" + std::to_string(memberId) + ") 进入了会议"), std::string::npos);
}

TEST_F(FrameRoom, ChairActionsChangeTheOtherClient)
{
    chair->AwardSpeek(memberId, 2);
    ASSERT_TRUE(WaitUntil([&] { return member->GetMySpeekStatus() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return member->ControlPanel()->SpeakStatus() == 2; }));
    EXPECT_EQ(member->UserList()->FindUser(memberId)->bSpeakStatus, 2);
    EXPECT_NE(History(*member).find("您获得了发言权"), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return chair->UserList()->FindUser(memberId)->bSpeakStatus == 2; }));

    chair->AwardLeading(memberId, 2);
    ASSERT_TRUE(WaitUntil([&] { return member->ControlPanel()->LeadingStatus() == 2; }));
    EXPECT_EQ(member->GetMyLeadingStatus(), 2);
    ASSERT_TRUE(WaitUntil([&] { return chair->UserList()->FindUser(memberId)->bLeadingStatus == 2; }));

    chair->LockConf();
    ASSERT_TRUE(WaitUntil([&] { return member->GetConfLockState() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return History(*member).find("会议已锁定") != std::string::npos; }));
    chair->UnlockConf();
    ASSERT_TRUE(WaitUntil([&] { return member->GetConfLockState() == 0; }));
}

TEST_F(FrameRoom, RemovedClientReleasesInOrderAndEnds)
{
    TraceCapture trace;
    chair->KickUser(memberId, 30, "late");
    ASSERT_TRUE(WaitUntil([&] { return member->IsClosed(); }))
        << "kicked " << member->IsKicked() << ", released " << member->IsReleased();
    EXPECT_TRUE(member->IsKicked());
    EXPECT_TRUE(member->IsReleased());
    EXPECT_EQ(member->ConfManager(), nullptr);
    int removals = 0;
    for (const std::string& text : messages.texts)
        removals += text.find("原因：late。30 分钟内") != std::string::npos;
    EXPECT_EQ(removals, 1);

    // The release steps, in their order.
    int at = trace.Find("QMainFrame::Release StopScreenBroadcast");
    ASSERT_GE(at, 0);
    for (const char* step :
         {"LogOutConf begin", "QMainFrame::Release 1,", "QMainFrame::Release 5-1,", "QMainFrame::WBRelease 4",
          "QMainFrame::MediaRelease 3,", "QMainFrame::Release 8-7,", "QMainFrame::Release 11,"}) {
        const int next = trace.Find(step, at);
        EXPECT_GT(next, at) << step;
        at = std::max(at, next);
    }
    // The manager is destroyed once its own dispatch of the removal has returned.
    EXPECT_GT(trace.Find("ConfRelease 2"), trace.Find("QMainFrame::Release 8-7,"));
    ASSERT_TRUE(WaitUntil([&] { return chair->UserList()->FindUser(memberId) == nullptr; }));
    EXPECT_EQ(chair->FindUser(memberId), nullptr);
}

TEST_F(FrameRoom, StoppedServerMakesBothShowTheDisconnectTextAndClose)
{
    messages.texts.clear();
    servers.Conf().Stop();
    ASSERT_TRUE(WaitUntil([&] { return chair->IsClosed() && member->IsClosed(); }));
    int disconnects = 0;
    for (const std::string& text : messages.texts)
        disconnects += text == "错误|与会议服务器的连接已断开";
    EXPECT_EQ(disconnects, 2);
    EXPECT_TRUE(chair->IsReleased());
    EXPECT_FALSE(chair->isVisible());
}
