// Two clients in one room under offscreen Qt: what each sees of the other, the chair's
// actions reaching the other client, removal (by the chair, and by the member's own second
// login, in both languages), and the end of the conference server.

#include <gtest/gtest.h>

#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgUserList.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/TextFit.h"
#include "common/ui/DlgMessageBox.h"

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

namespace {

// What the removed member's client shows, as "title|text", in each language.
struct RemovalTexts {
    const char* shot;
    const char* secondLogin;
    const char* chairRemoval;  // the chair gave "Logged in elsewhere" and no wait
};
constexpr RemovalTexts kRemovalTexts[] = {
    {"zh", "Quvelan 视频会议|您已在另一处登录此会议，本处已退出会议。",
     "Quvelan 视频会议|您已被主席请出会议，原因：Logged in elsewhere。0 分钟内不能再次进入"},
    {"en",
     "Quvelan Video Conference|You have logged in to this conference from another place, so you have left it here.",
     "Quvelan Video Conference|The chair removed you from the conference (reason: Logged in elsewhere). You may "
     "return in 0 minutes"},
};

const RemovalTexts& TextsOf(const textfit::Language& language)
{
    for (const RemovalTexts& texts : kRemovalTexts)
        if (std::string(texts.shot) == language.shot)
            return texts;
    return kRemovalTexts[0];
}

// The message box as the client shows it, checked to fit and saved.
void ShootMessage(const std::string& shown, const QString& name)
{
    const std::size_t bar = shown.find('|');
    CDlgMessageBox box(QString::fromStdString(shown.substr(0, bar)), QString::fromStdString(shown.substr(bar + 1)), 0,
                       CDlgMessageBox::ButtonsOk, nullptr);
    box.Create();
    box.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(textfit::Misfits(&box).isEmpty()) << textfit::Misfits(&box).join('\n').toStdString();
    logintest::SaveShot(&box, name);
}

class RemovalMessage : public ::testing::TestWithParam<textfit::Language> {};

}  // namespace

// Bob logs in again from another client: his first client is told exactly that, in his
// language, with no reason and no wait, and his new client stays. A chair who removes him
// with the same words and no wait still gets the chair's text: the server marks its own
// removal, the words decide nothing.
TEST_P(RemovalMessage, ASecondLoginIsToldAsSuchAndTheChairsRemovalKeepsItsText)
{
    ClientDir dir(GetParam().name);
    logintest::MessageCapture messages;
    Servers servers{{"alice", "secret1"}, {"bob", "secret2"}};
    std::unique_ptr<QMainFrame> chair, member;
    ASSERT_NO_FATAL_FAILURE(EnterChairAndMember(servers, chair, member));
    const RemovalTexts& expected = TextsOf(GetParam());

    std::unique_ptr<QMainFrame> again = LoginFrame(servers, "bob", "secret2");
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return member->IsClosed(); }));
    EXPECT_TRUE(member->IsKicked());
    EXPECT_EQ(messages.texts, std::vector<std::string>{expected.secondLogin});
    if (!messages.texts.empty())
        ShootMessage(messages.texts.back(), QStringLiteral("second_login_message_%1").arg(GetParam().shot));
    const WORD againId = again->GetMyUserID();
    ASSERT_TRUE(WaitUntil([&] { return chair->FindUser(againId) != nullptr; }));
    EXPECT_FALSE(again->IsClosed());

    messages.texts.clear();
    chair->KickUser(againId, 0, "Logged in elsewhere");
    ASSERT_TRUE(WaitUntil([&] { return again->IsClosed(); }));
    EXPECT_EQ(messages.texts, std::vector<std::string>{expected.chairRemoval});
    if (!messages.texts.empty())
        ShootMessage(messages.texts.back(), QStringLiteral("chair_removal_message_%1").arg(GetParam().shot));
}

INSTANTIATE_TEST_SUITE_P(Languages, RemovalMessage, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });
