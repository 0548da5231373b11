// The full-screen bar: where it shows on screens of chosen widths, its collapse to a line
// a second after it shows or after the pointer has left it, docking, and what its buttons
// do to the main window.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "client/panels/DlgFullScreenBar.h"
#include "client/tests/BarsTestSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "common/ui/SkinButton.h"

using namespace barstest;

namespace {

// Records each host call the bar makes as a word in calls; the tests set minimised and manage
// before ShowBar to choose what the bar reads back.
class FakeHost final : public IFullScreenBarHost {
public:
    bool IsMainMinimised() const override { return minimised; }
    bool HasManageRight() const override { return manage; }
    void LeaveFullScreenLayout() override { calls.push_back("restore"); }
    void MinimiseMain() override { calls.push_back("minimise"); }
    void CloseMain() override { calls.push_back("close"); }
    bool minimised = false;
    bool manage = true;
    std::vector<std::string> calls;
};

// Members are destroyed in reverse order, so bar goes before the screens, host and timers it was
// handed in SetUp.
class FullScreenBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.SetHost(&host);
        bar.SetScreens(&screens);
        // The lambda reads the cursor field each time, so a test moves the pointer by assigning
        // cursor before advancing the timers.
        bar.SetCursorSource([this] { return cursor; });
    }
    // A synthetic move at (60, 1) lies inside even the 3-pixel collapsed line, so the bar sees the
    // pointer without a real mouse.
    void MovePointer()
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 1), QPointF(60, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &move);
    }

    logintest::ProgramDir dir{"English"};
    ManualTimers timers;
    FakeHost host;
    FixedScreens screens{{FixedScreens::At(0, 0, 1920, 1080)}};
    // Starts well below the bar (y 500), so every collapse check finds the pointer away from it.
    QPoint cursor{5, 500};
    CDlgFullScreenBar bar;
};

TEST_F(FullScreenBar, ShowsCentredAtTheTopOfScreensOfEachWidth)
{
    for (int width : {1920, 1366, 1024, 801}) {
        screens.list = {FixedScreens::At(0, 0, width, 768)};
        bar.ShowBar();
        EXPECT_TRUE(bar.isVisible());
        // For width 1366 the bar is at x (1366 - 130) / 2 = 618, 130 by 23.
        EXPECT_EQ(bar.geometry(), QRect((width - 130) / 2, 0, 130, 23)) << width;
    }
    // Its buttons at full height, left to right: Dock, Min, Restore, Close.
    const int ids[4] = {CDlgFullScreenBar::kDockId, CDlgFullScreenBar::kMinId, CDlgFullScreenBar::kRestoreId,
                        CDlgFullScreenBar::kCloseId};
    // Min, Restore and Close sit 18 pixels apart, so they touch, and Close ends at 123, inside the
    // 130-pixel bar.
    const int xs[4] = {5, 69, 87, 105};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bar.Button(ids[i])->geometry(), QRect(xs[i], 2, 18, 18)) << ids[i];
}

TEST_F(FullScreenBar, CollapsesToALineAndComesBackUnderThePointer)
{
    bar.ShowBar();
    EXPECT_TRUE(bar.IsExpanded());
    // 999 ms is one short of the second, so the bar must still be full height.
    timers.Advance(999);
    EXPECT_EQ(bar.height(), 23);
    timers.Advance(1);
    // On the 1920 screen x is (1920 - 130) / 2 = 895, and only the height drops to 3.
    EXPECT_EQ(bar.geometry(), QRect(895, 0, 130, 3));
    EXPECT_FALSE(bar.IsExpanded());
    EXPECT_EQ(bar.Button(CDlgFullScreenBar::kCloseId)->size(), QSize(0, 0)) << "no buttons on the line";

    MovePointer();
    EXPECT_EQ(bar.geometry(), QRect(895, 0, 130, 23));
    EXPECT_EQ(bar.Button(CDlgFullScreenBar::kCloseId)->geometry(), QRect(105, 2, 18, 18));
    // While the pointer stays on it, it stays open.
    cursor = QPoint(900, 10);
    timers.Advance(3000);
    EXPECT_EQ(bar.height(), 23);
    cursor = QPoint(900, 400);
    timers.Advance(1000);
    EXPECT_EQ(bar.height(), 3) << "a second check after the pointer left";
}

TEST_F(FullScreenBar, ADockedBarNeverCollapsesAndUndockingCollapsesItAfterASecond)
{
    bar.ShowBar();
    // The Dock command toggles: the first call docks and the second, below, undocks.
    bar.OnCommand(CDlgFullScreenBar::kDockId);
    EXPECT_TRUE(bar.IsDocked());
    EXPECT_TRUE(bar.Button(CDlgFullScreenBar::kDockId)->GetCheck());
    timers.Advance(10000);
    EXPECT_EQ(bar.height(), 23);

    bar.OnCommand(CDlgFullScreenBar::kDockId);
    EXPECT_FALSE(bar.Button(CDlgFullScreenBar::kDockId)->GetCheck());
    timers.Advance(999);
    EXPECT_EQ(bar.height(), 23);
    timers.Advance(1);
    EXPECT_EQ(bar.height(), 3);

    // Showing it again undocks it.
    bar.OnCommand(CDlgFullScreenBar::kDockId);
    // The bar is docked again here, so the check shows ShowBar clearing the dock.
    bar.ShowBar();
    EXPECT_FALSE(bar.IsDocked());
}

TEST_F(FullScreenBar, ButtonsActOnTheMainWindow)
{
    struct Row {
        int id;
        const char* call;
        // Whether the bar should be hidden after the click; Close leaves it visible.
        bool hides;
    } rows[] = {{CDlgFullScreenBar::kRestoreId, "restore", true},
                {CDlgFullScreenBar::kMinId, "minimise", true},
                {CDlgFullScreenBar::kCloseId, "close", false}};
    for (const Row& row : rows) {
        host.calls.clear();
        bar.ShowBar();
        bar.Button(row.id)->click();
        EXPECT_EQ(host.calls, std::vector<std::string>{row.call}) << row.id;
        EXPECT_EQ(bar.isVisible(), !row.hides) << row.id;
    }
}

TEST_F(FullScreenBar, RestoreNeedsTheRightAndAMinimisedWindowHidesTheBar)
{
    // ShowBar reads the right again on each call, so flipping manage between calls changes the
    // Restore button.
    host.manage = false;
    bar.ShowBar();
    EXPECT_FALSE(bar.Button(CDlgFullScreenBar::kRestoreId)->isEnabled());
    host.manage = true;
    bar.ShowBar();
    EXPECT_TRUE(bar.Button(CDlgFullScreenBar::kRestoreId)->isEnabled());
    // With the main window minimised, ShowBar leaves the bar hidden.
    host.minimised = true;
    bar.ShowBar();
    EXPECT_FALSE(bar.isVisible());
}

}  // namespace
