// The main window in a room of three members, in Chinese, saved for a person to look at
// (QUVELAN_SHOT_DIR).

#include <gtest/gtest.h>

#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgUserList.h"
#include "client/tests/MainTestEnv.h"

using namespace maintest;

TEST(FrameShot, MainWindowWithThreeMembersInChinese)
{
    ClientDir dir("Simplified Chinese");
    logintest::MessageCapture messages;
    Servers servers{{"张伟", "secret1"}, {"李娜", "secret2"}, {"王芳", "secret3"}};
    auto chair = LoginFrame(servers, "张伟", "secret1");
    ASSERT_NE(chair, nullptr);
    auto second = LoginFrame(servers, "李娜", "secret2");
    ASSERT_NE(second, nullptr);
    auto third = LoginFrame(servers, "王芳", "secret3");
    ASSERT_NE(third, nullptr);
    TakeChair(*chair);
    const WORD secondId = second->GetMyUserID();
    ASSERT_TRUE(WaitUntil([&] {
        const auto* own = chair->UserList()->FindRow(chair->GetMyUserID());
        return own && own->userType == 0;
    }));
    chair->AwardLeading(secondId, 2);
    chair->AwardSpeek(secondId, 2);
    chair->SetMarqueeText("欢迎参加项目周会", true);
    ASSERT_TRUE(WaitUntil([&] {
        const auto* row = chair->UserList()->FindRow(secondId);
        return chair->UserList()->Count() == 3 && row && row->speakStatus == 2 && row->leadingStatus == 2 &&
               !chair->InfoBar()->MarqueeText().empty() && chair->IsDataLinkReady();
    }));
    EXPECT_EQ(chair->InfoBar()->MarqueeText(), "欢迎参加项目周会");
    EXPECT_NE(chair->InfoBar()->InfoText().find("项目周会 (3)"), std::string::npos) << chair->InfoBar()->InfoText();
    chair->resize(1024, 768);
    WaitUntil([] { return false; }, 300);
    logintest::SaveShot(chair.get(), "main_window_three_members");
}
