// The main window in a room of three members, in Chinese and in English: it fits the
// screen's work area, every panel's text fits its control, and the window is saved for
// a person to look at (QUVELAN_SHOT_DIR), with one button under the mouse.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>

#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgUserList.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/TextFit.h"
#include "common/ui/SkinButton.h"
#include "common/ui/WindowPlace.h"

using namespace maintest;

namespace {

class FrameShot : public ::testing::TestWithParam<textfit::Language> {};

TEST_P(FrameShot, MainWindowWithThreeMembers)
{
    ClientDir dir(GetParam().name);
    logintest::MessageCapture messages;
    Servers servers{{"张伟", "secret1"}, {"李娜", "secret2"}, {"王芳", "secret3"}};
    auto chair = LoginFrame(servers, "张伟", "secret1");
    ASSERT_NE(chair, nullptr);
    auto second = LoginFrame(servers, "李娜", "secret2");
    ASSERT_NE(second, nullptr);
    auto third = LoginFrame(servers, "王芳", "secret3");
    ASSERT_NE(third, nullptr);

    // The whole window, frame and bottom bar included, is on the screen's work area.
    const QRect work = WorkAreaOf(chair.get());
    EXPECT_TRUE(work.contains(chair->frameGeometry())) << work.width() << "x" << work.height();
    EXPECT_EQ(chair->frameGeometry().topLeft(), work.topLeft());
    EXPECT_EQ(chair->InfoBar()->geometry().bottom(), chair->height() - 1);

    TakeChair(*chair);
    const WORD secondId = second->GetMyUserID();
    ASSERT_TRUE(WaitUntil([&] {
        const auto* own = chair->UserList()->FindUser(chair->GetMyUserID());
        return own && own->bUserType == 0;
    }));
    chair->AwardLeading(secondId, 2);
    chair->AwardSpeek(secondId, 2);
    chair->SetMarqueeText("欢迎参加项目周会", true);
    ASSERT_TRUE(WaitUntil([&] {
        const auto* row = chair->UserList()->FindUser(secondId);
        return chair->UserList()->Count() == 3 && row && row->bSpeakStatus == 2 && row->bLeadingStatus == 2 &&
               !chair->InfoBar()->MarqueeText().empty() && chair->Room().Layout().IsDataLinkReady();
    }));
    EXPECT_EQ(chair->InfoBar()->MarqueeText(), "欢迎参加项目周会");
    EXPECT_NE(chair->InfoBar()->InfoText().find("项目周会 (3)"), std::string::npos) << chair->InfoBar()->InfoText();
    chair->resize(1024, 768);
    WaitUntil([] { return false; }, 300);

    const QStringList misfits = textfit::Misfits(chair.get());
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join('\n').toStdString();

    // The speak button as the mouse over it shows it.
    CSkinButton* hovered = chair->ControlPanel()->Button(CDlgControlPanel::kSpeak);
    ASSERT_NE(hovered, nullptr);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(hovered, &enter);
    logintest::SaveShot(chair.get(), QStringLiteral("main_window_three_members_%1").arg(GetParam().shot));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(hovered, &leave);
}

INSTANTIATE_TEST_SUITE_P(Languages, FrameShot, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });

}  // namespace
