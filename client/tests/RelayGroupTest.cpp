// Private chat groups over the reference server: the chair puts two members into a
// group; when one leaves, the other is told, sees the notice and leaves as well. Only the
// chair takes a member out.

#include <gtest/gtest.h>

#include "client/panels/DlgUserList.h"
#include "client/tests/MainTestEnv.h"

using namespace maintest;

namespace {

// Alice, who holds the chair, bob and carol in one room.
class RelayGroup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EnterChairAndTwoMembers(servers, chair, bob, carol));
        chairId = chair->GetMyUserID();
        bobId = bob->GetMyUserID();
        carolId = carol->GetMyUserID();
    }

    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers{{"alice", "secret1"}, {"bob", "secret2"}, {"carol", "secret3"}};
    std::unique_ptr<QMainFrame> chair, bob, carol;
    WORD chairId = 0, bobId = 0, carolId = 0;
};

}  // namespace

TEST_F(RelayGroup, LastMemberOfAGroupIsToldAndLeavesToo)
{
    const DWORD group = chair->NewGroupID();
    chair->Room().Groups().JoinPrivateGroup(bobId, group);
    chair->Room().Groups().JoinPrivateGroup(carolId, group);
    ASSERT_TRUE(WaitUntil([&] { return bob->IsInPrivateGroup() && carol->IsInPrivateGroup(); }));
    // The chair learns of both joins through the server, after the members themselves.
    EXPECT_TRUE(WaitUntil([&] { return chair->Room().Groups().CountGroupMembers(group) == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return carol->UserList()->FindUser(bobId)->bSpeakStatus == 2; }));

    messages.texts.clear();
    bob->Room().Groups().LeavePrivateGroup();
    ASSERT_TRUE(WaitUntil([&] { return !carol->IsInPrivateGroup(); }));
    EXPECT_FALSE(bob->IsInPrivateGroup());
    int notices = 0;
    for (const std::string& text : messages.texts)
        notices += text.find("您退出了私聊") != std::string::npos;
    EXPECT_EQ(notices, 1);
    ASSERT_TRUE(WaitUntil([&] { return chair->Room().Groups().CountGroupMembers(group) == 0; }));
}

// Only the chair's group dialogs take a member out of a group: the same order from an
// attendee outside it changes nothing.
TEST_F(RelayGroup, AnAttendeeCannotTakeAMemberOutOfAGroup)
{
    const DWORD group = chair->NewGroupID();
    chair->Room().Groups().JoinPrivateGroup(chairId, group);
    chair->Room().Groups().JoinPrivateGroup(carolId, group);
    ASSERT_TRUE(WaitUntil([&] { return chair->IsInPrivateGroup() && carol->IsInPrivateGroup(); }));

    bob->SendUserData(carolId, TD_PRIVATE_GROUP_LEAVE, nullptr, 0);
    // A chat line behind it on bob's link tells that carol has handled the order.
    bob->SendUserData(carolId, TD_CHAT_TEXT, "\0\0\0\0m\0a\0r\0k\0\0\0", 14);
    ASSERT_TRUE(WaitUntil([&] { return History(*carol).find("mark") != std::string::npos; }));
    EXPECT_TRUE(carol->IsInPrivateGroup());
    EXPECT_EQ(chair->Room().Groups().CountGroupMembers(group), 2);

    chair->SendUserData(carolId, TD_PRIVATE_GROUP_LEAVE, nullptr, 0);
    EXPECT_TRUE(WaitUntil([&] { return !carol->IsInPrivateGroup(); }));
}
