// The output window for a second monitor: the monitors found along the top edge of the
// desktop (the table capped), nothing taken with one monitor, and where its modes put the
// windows on a 1920 x 1080 monitor.

#include <gtest/gtest.h>

#include "client/panels/DlgSecondScreen.h"
#include "client/panels/Qdlgbase.h"
#include "client/tests/BarsTestSupport.h"
#include "client/tests/LoginTestEnv.h"

using namespace barstest;

namespace {

// Each row gives the screens as FixedScreens reports them and the rectangles ProbeMonitors should
// return. Every expected rectangle is its screen 40 pixels shorter, e.g. 1920 x 1080 gives 1920 x
// 1040, and the list runs from x = 0 rightwards whatever order the screens come in.
TEST(SecondScreenMonitors, FoundAlongTheTopEdgeOfTheDesktop)
{
    const auto at = FixedScreens::At;
    // Twelve 400 x 300 screens side by side, from x = 0 to x = 4800, for the row that overfills
    // the table.
    std::vector<ScreenArea> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(at(i * 400, 0, 400, 300));
    struct Row {
        const char* name;
        std::vector<ScreenArea> screens;
        std::vector<QRect> found;
    } rows[] = {
        {"one screen", {at(0, 0, 1920, 1080)}, {QRect(0, 0, 1920, 1040)}},
        {"two side by side",
         {at(0, 0, 1920, 1080), at(1920, 0, 1920, 1080)},
         {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1920, 1040)}},
        {"the primary second in the list",
         {at(1280, 0, 1920, 1080), at(0, 0, 1280, 1024)},
         {QRect(0, 0, 1280, 984), QRect(1280, 0, 1920, 1040)}},
        {"a narrow screen between two steps",
         {at(0, 0, 1000, 700), at(1000, 0, 150, 700), at(1150, 0, 900, 700)},
         {QRect(0, 0, 1000, 660), QRect(1150, 0, 900, 660)}},
        {"the second below the first", {at(0, 0, 1920, 1080), at(0, 1080, 1920, 1080)}, {QRect(0, 0, 1920, 1040)}},
        {"twelve along the top: the table holds ten", twelve, {}},
        {"nothing at the origin", {at(100, 0, 800, 600)}, {}},
    };
    // Row 5 is the twelve-screen row: only the first ten are expected, at x = 0, 400, ..., 3600,
    // each 260 high.
    for (int i = 0; i < 10; ++i)
        rows[5].found.push_back(QRect(i * 400, 0, 400, 260));
    // Each row gets a fresh FixedScreens, so no row sees another row's screens, and the row's name
    // labels any mismatch.
    for (const Row& row : rows) {
        FixedScreens screens(row.screens);
        EXPECT_EQ(CDlgSecondScreen::ProbeMonitors(screens), row.found) << row.name;
    }
}

// Gives each test a parent window and kWindows video windows created as its children, so a test
// can see whether a window was taken from home or given back.
class SecondScreen : public ::testing::Test {
protected:
    SecondScreen()
    {
        home.resize(920, 690);
        for (auto& window : windows)
            window = new Qdlgbase(&home);
    }
    // Windows below count get member IDs 12, 16, 20, ... and the rest get 0; with count 3, windows
    // 0 to 2 get 12, 16 and 20.
    void ShowMembers(int count)
    {
        for (int i = 0; i < CDlgSecondScreen::kWindows; ++i)
            windows[i]->SetMemberID(i < count ? static_cast<WORD>(12 + 4 * i) : 0);
    }

    // Declared first, so it is built before home and the windows and is destroyed after them.
    logintest::ProgramDir dir{"English"};
    QWidget home;
    Qdlgbase* windows[CDlgSecondScreen::kWindows];
};

// With a single monitor no window can move to a second one: every take returns false, the mode
// stays 0 and all windows keep home as their parent.
TEST_F(SecondScreen, WithOneMonitorNothingIsTaken)
{
    FixedScreens one({FixedScreens::At(0, 0, 1920, 1080)});
    CDlgSecondScreen output(&home, &one);
    EXPECT_EQ(output.MonitorCount(), 1);
    QWidget whiteboard(&home);
    EXPECT_FALSE(output.TakeVideoWindows(windows, CDlgSecondScreen::kVideoGrid));
    EXPECT_FALSE(output.TakeVideoWindows(windows, CDlgSecondScreen::kOneVideo));
    for (int mode : {CDlgSecondScreen::kWhiteboard, CDlgSecondScreen::kMediaShare, CDlgSecondScreen::kScreenShare})
        EXPECT_FALSE(output.TakeWindow(&whiteboard, mode)) << mode;
    EXPECT_EQ(output.GetMode(), 0);
    EXPECT_FALSE(output.IsShownOnMonitor());
    for (Qdlgbase* window : windows)
        EXPECT_EQ(window->parentWidget(), &home);
    EXPECT_EQ(whiteboard.parentWidget(), &home);
}

// One member fills the monitor. Two or more use a 2 x 2 grid of 960 x 540 cells in windows 0 to 3,
// even with only two members. Windows that are not placed are parked as 1 x 1 at the origin.
TEST_F(SecondScreen, VideoGridRectanglesOnA1920By1080Monitor)
{
    const QRect parked(0, 0, 1, 1);
    const int w = 960, h = 540;
    const QRect cell[4] = {QRect(0, 0, w, h), QRect(w, 0, w, h), QRect(0, h, w, h), QRect(w, h, w, h)};
    const QRect full(0, 0, 1920, 1080);
    struct Row {
        int members;
        std::vector<QRect> first6;  // windows 0..5 after Arrange
    } rows[] = {
        {1, {full, parked, parked, parked, parked, parked}},
        {2, {cell[0], cell[1], cell[2], cell[3], parked, parked}},
        {4, {cell[0], cell[1], cell[2], cell[3], parked, parked}},
        {5, {cell[0], cell[1], cell[2], cell[3], parked, parked}},
    };
    for (const Row& row : rows) {
        FixedScreens two({FixedScreens::At(0, 0, 1920, 1080), FixedScreens::At(1920, 0, 1920, 1080)});
        CDlgSecondScreen output(&home, &two);
        ShowMembers(row.members);
        // Moved off every expected rectangle, so each checked geometry has to come from Arrange.
        for (Qdlgbase* window : windows)
            window->setGeometry(7, 7, 70, 70);
        ASSERT_TRUE(output.TakeVideoWindows(windows, CDlgSecondScreen::kVideoGrid));
        EXPECT_TRUE(output.IsShownOnMonitor());
        // The output goes to the second screen's work area, which is 40 pixels shorter than the
        // screen.
        EXPECT_EQ(output.ShownArea(), QRect(1920, 0, 1920, 1040)) << "monitor 1's work area";
        // The window as the desktop maximises it there.
        output.setGeometry(1920, 0, 1920, 1080);
        output.Arrange();
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(windows[i]->parentWidget(), &output);
            EXPECT_EQ(windows[i]->geometry(), row.first6[i]) << row.members << " members, window " << i;
        }
        // At most four windows are shown; 5 members gives 4.
        EXPECT_EQ(output.ShownWindows().size(), static_cast<std::size_t>(std::min(row.members, 4)));
        // Gives all windows back to home before the next row takes them again.
        output.Restore(true);
        EXPECT_FALSE(output.IsShownOnMonitor());
        for (Qdlgbase* window : windows)
            EXPECT_EQ(window->parentWidget(), &home);
    }
}

// kOneVideo gives the whole monitor to the first window that shows a member. Each single-window
// mode first hands back the previous mode's windows, then lays its one window over the monitor.
TEST_F(SecondScreen, OneVideoAndSingleWindowModesFillTheMonitor)
{
    FixedScreens two({FixedScreens::At(0, 0, 1920, 1080), FixedScreens::At(1920, 0, 1920, 1080)});
    CDlgSecondScreen output(&home, &two);
    ShowMembers(3);
    windows[0]->SetMemberID(0);  // the first window shows nobody
    // Window 0 now has ID 0, so window 1, with ID 16, is the first window showing a member.
    ASSERT_TRUE(output.TakeVideoWindows(windows, CDlgSecondScreen::kOneVideo));
    output.setGeometry(1920, 0, 1920, 1080);
    output.Arrange();
    EXPECT_EQ(windows[1]->geometry(), QRect(0, 0, 1920, 1080)) << "the first that shows a member";
    EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, 1, 1));
    EXPECT_EQ(windows[2]->geometry(), QRect(0, 0, 1, 1));

    QWidget share(&home);
    for (int mode : {CDlgSecondScreen::kWhiteboard, CDlgSecondScreen::kMediaShare, CDlgSecondScreen::kScreenShare}) {
        ASSERT_TRUE(output.TakeWindow(&share, mode)) << mode;
        EXPECT_EQ(windows[1]->parentWidget(), &home) << "the old mode's windows went back first";
        output.setGeometry(1920, 0, 1920, 1080);
        output.Arrange();
        EXPECT_EQ(share.parentWidget(), &output);
        EXPECT_EQ(share.geometry(), QRect(0, 0, 1920, 1080)) << mode;
        EXPECT_TRUE(share.isVisible()) << mode;
    }
    EXPECT_FALSE(output.TakeWindow(&share, 2)) << "mode 2 is never used";
    output.Restore(true);
    EXPECT_EQ(share.parentWidget(), &home);
}

}  // namespace
