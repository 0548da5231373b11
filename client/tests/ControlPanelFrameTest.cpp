// The control panel in a logged-in main window (reference servers, chair-mode room): its
// place along the top, the menu state the main frame gives it (role, room flags, layout,
// language), the layout buttons as the role changes, and the start-up size flags.

#include <gtest/gtest.h>

#include "client/panels/DlgControlPanel.h"
#include "client/panels/PanelMenu.h"
#include "client/main/ControlPanelHost.h"
#include "client/tests/MainTestEnv.h"
#include "common/ui/SkinButton.h"

using namespace maintest;

namespace {

class ControlPanelFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = LoginFrame(servers, "alice", "secret1");
        ASSERT_NE(frame, nullptr);
        panel = frame->ControlPanel();
        ASSERT_NE(panel, nullptr);
    }

    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers{{{"alice", "secret1"}}, 1};
    std::unique_ptr<QMainFrame> frame;
    CDlgControlPanel* panel = nullptr;
};

TEST_F(ControlPanelFrame, AttendeeThenChairAsTheMenusAndButtonsSeeIt)
{
    EXPECT_EQ(panel->geometry(), QRect(0, 0, frame->width(), panel->PanelHeight()));
    EXPECT_EQ(panel->ConfMode(), 1);

    PanelMenuInput in = panel->MenuState();
    EXPECT_EQ(in.language, "Simplified Chinese");
    EXPECT_EQ(in.userType, 1);
    EXPECT_EQ(in.layoutId, frame->LayoutId());
    EXPECT_EQ(in.speakStatus, frame->GetMySpeekStatus());
    EXPECT_FALSE(in.manageRight);
    EXPECT_FALSE(in.secondMonitor && in.secondMonitorContent != frame->GetOutputMode());
    EXPECT_FALSE(panel->Button(CDlgControlPanel::kWindowLayout)->isEnabled());
    EXPECT_TRUE(frame->ControlPanelHost().StartSizeFlag(0));
    EXPECT_TRUE(frame->ControlPanelHost().StartSizeFlag(1));

    TakeChair(*frame);
    ASSERT_TRUE(WaitUntil([&] { return frame->GetMyUserType() == 0 && panel->UserType() == 0; }));
    in = panel->MenuState();
    EXPECT_EQ(in.userType, 0);
    EXPECT_TRUE(in.manageRight);
    EXPECT_TRUE(panel->Button(CDlgControlPanel::kWindowLayout)->isEnabled());
    // The chair's management menu: lock offered while the room is open.
    for (const PanelMenuItem& item : BuildPanelMenu(kManagementMenu, in)) {
        if (item.id == 32912 || item.id == 32917) {
            EXPECT_TRUE(item.enabled) << item.id;
        }
    }
}

}  // namespace
