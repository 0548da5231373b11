// The notice pop-ups: the prompt pop-up's slide (widths and phases step by step on the
// manual clock), a second notice while it holds or slides back, an empty notice; the
// member-online pop-up's text, timer and close button.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <string>
#include <vector>

#include "client/panels/DlgPromptPopup.h"
#include "client/panels/DlgUserOnlinePopup.h"
#include "client/panels/PromptPopupHolder.h"
#include "client/tests/BarsTestSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"

using namespace barstest;

namespace {

// One observation of the pop-up: phase, width and text ("" and -1 once it has ended).
struct Step {
    int phase;
    int width;
    std::string text;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of steps.
    bool operator==(const Step&) const = default;
};

// Lets gtest print a differing Step readably in failure messages.
void PrintTo(const Step& s, std::ostream* os)
{
    *os << "{" << s.phase << ", " << s.width << ", \"" << s.text << "\"}";
}

class PromptPopup : public ::testing::Test {
protected:
    PromptPopup()
    {
        // The pop-up is placed from this geometry: x 100 and y 50 + 690 - 138 = 602.
        main.setGeometry(100, 50, 920, 690);
        main.show();
    }
    Step Now() const
    {
        // Returns the ended value {-1, -1, ""} once the holder has no current pop-up.
        CDlgPromptPopup* popup = holder.Current();
        if (popup == nullptr)
            return {-1, -1, ""};
        return {popup->GetPhase(), popup->SlideWidth(), popup->Text()};
    }
    // The steps seen every 3 ms for count steps.
    std::vector<Step> Slide(int count)
    {
        std::vector<Step> seen;
        for (int i = 0; i < count; ++i) {
            // Each step advances the clock by kStepMs, so Slide(n) covers n steps of the slide.
            timers.Advance(CDlgPromptPopup::kStepMs);
            seen.push_back(Now());
        }
        return seen;
    }

    logintest::ProgramDir dir{"English"};
    ManualTimers timers;
    QWidget main;
    // The holder is built with &main, so main must be declared before it. Being declared last, the
    // holder is destroyed first.
    CPromptPopupHolder holder{&main};
};

TEST_F(PromptPopup, SlidesOutHoldsThreeSecondsAndSlidesBack)
{
    holder.ShowText("Alice is speaking");
    ASSERT_NE(holder.Current(), nullptr);
    EXPECT_EQ(holder.Current()->geometry().topLeft(), QPoint(100, 50 + 690 - 138)) << "left edge, bottom - 138";
    EXPECT_EQ(holder.Current()->height(), 70);
    EXPECT_TRUE(holder.Current()->isVisible());
    const std::string a = "Alice is speaking";
    // The width grows 60 per step, 60, 120 and 180, and 180 + 60 = 240 is capped at 205. The step
    // after the cap enters phase 1, the hold.
    EXPECT_EQ(Slide(5), (std::vector<Step>{{0, 60, a}, {0, 120, a}, {0, 180, a}, {0, 205, a}, {1, 205, a}}));
    timers.Advance(2999);
    EXPECT_EQ(Now(), (Step{1, 205, a}));
    // The hold ends within one more step. The width then shrinks by 60 per step, 205, 145, 85, 25,
    // and is floored at 0; the step after 0 ends the pop-up.
    EXPECT_EQ(Slide(6), (std::vector<Step>{{1, 205, a}, {2, 145, a}, {2, 85, a}, {2, 25, a}, {2, 0, a}, {-1, -1, ""}}));
    // The ended pop-up goes away with the next event round.
    QCoreApplication::processEvents();
    // The ended pop-up is removed by a deferred delete. Sending the posted DeferredDelete events
    // runs that delete here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.findChildren<CDlgPromptPopup*>().isEmpty());
}

TEST_F(PromptPopup, ASecondNoticeWhileHoldingSlidesBackAndOutOnceWithIt)
{
    holder.ShowText("first");
    Slide(5);
    timers.Advance(1000);
    CDlgPromptPopup* popup = holder.Current();
    holder.ShowText("second");
    EXPECT_EQ(holder.Current(), popup) << "the same pop-up";
    EXPECT_EQ(popup->Text(), "second") << "shown at once";
    const std::string b = "second";
    // The replaced text slides back to 0, stays in phase 3 for one step, then grows out again and
    // holds.
    EXPECT_EQ(Slide(10), (std::vector<Step>{{2, 145, b},
                                            {2, 85, b},
                                            {2, 25, b},
                                            {2, 0, b},
                                            {3, 0, b},
                                            {0, 60, b},
                                            {0, 120, b},
                                            {0, 180, b},
                                            {0, 205, b},
                                            {1, 205, b}}));
    // Then the whole three seconds for the second text.
    timers.Advance(2997);
    // After 2997 ms the second text is still held, so the hold started over when the text came out
    // again.
    EXPECT_EQ(Now(), (Step{1, 205, b}));
    Slide(6);
    EXPECT_EQ(Now(), (Step{-1, -1, ""}));
}

TEST_F(PromptPopup, ANoticeWhileSlidingBackComesOutAgainAfterwards)
{
    holder.ShowText("first");
    Slide(5);
    timers.Advance(3003);  // hold over, first step back
    ASSERT_EQ(Now(), (Step{2, 145, "first"}));
    holder.ShowText("late");
    // A notice arriving during phase 2 is kept pending until the slide back ends.
    EXPECT_TRUE(holder.Current()->IsPending());
    const std::string l = "late";
    EXPECT_EQ(Slide(8),
              (std::vector<Step>{
                  {2, 85, l}, {2, 25, l}, {2, 0, l}, {3, 0, l}, {0, 60, l}, {0, 120, l}, {0, 180, l}, {0, 205, l}}));
    EXPECT_FALSE(holder.Current()->IsPending());
}

TEST_F(PromptPopup, ANoticeWhileGrowingOnlyReplacesTheText)
{
    holder.ShowText("first");
    Slide(2);
    holder.ShowText("second");
    const std::string s = "second";
    // The text changes at once, and the slide goes on from 120 without starting over.
    EXPECT_EQ(Slide(3), (std::vector<Step>{{0, 180, s}, {0, 205, s}, {1, 205, s}}));
    // 3015 ms covers the hold and the five remaining steps of the slide back. The pop-up has
    // ended, so no second cycle was started.
    timers.Advance(3000 + 5 * 3);
    EXPECT_EQ(Now(), (Step{-1, -1, ""})) << "one slide out and back only";
}

TEST_F(PromptPopup, AnEmptyNoticeOpensNothing)
{
    holder.ShowText("");
    // An empty text creates no pop-up at all.
    EXPECT_EQ(holder.Current(), nullptr);
    EXPECT_TRUE(main.findChildren<CDlgPromptPopup*>().isEmpty());
}

TEST_F(PromptPopup, ClosingTheHolderEndsTheOpenPopup)
{
    holder.ShowText("closing");
    Slide(2);
    // Closing the holder ends the pop-up it holds.
    holder.Close(nullptr);
    EXPECT_EQ(holder.Current(), nullptr);
    Slide(5);  // its timers are gone with it
    EXPECT_EQ(Now(), (Step{-1, -1, ""}));
}

TEST(UserOnlinePopup, ShowsNameAndTextHidesByTimerOrCloseButton)
{
    logintest::ProgramDir dir{"English"};
    ManualTimers timers;
    QWidget main;
    CDlgUserOnlinePopup popup(&main);
    // A name is text, never a format.
    for (const std::string name : {"carol", "%s%n%d"}) {
        popup.SetText(name);
        // The text is built as name, a space, the IDS_POPUSERINF text and "!".
        EXPECT_EQ(popup.Text(), name + " " + LoadLangString("IDS_POPUSERINF") + "!");
    }
    popup.setGeometry(800, 600, CDlgUserOnlinePopup::kWidth, CDlgUserOnlinePopup::kHeight);
    popup.show();
    popup.StartHideTimer(5000);
    timers.Advance(4999);
    EXPECT_TRUE(popup.isVisible());
    // The pop-up hides exactly at 5000 ms, not at 4999.
    timers.Advance(1);
    EXPECT_FALSE(popup.isVisible());

    popup.show();
    EXPECT_EQ(popup.CloseButton()->geometry(), QRect(175, 4, 20, 20));
    popup.CloseButton()->click();
    EXPECT_FALSE(popup.isVisible()) << "hidden, not destroyed";
}

}  // namespace
