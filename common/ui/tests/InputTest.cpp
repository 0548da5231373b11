// Flat combo box and edit, the hover tracker, colour tints and the flat spin button.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "common/ui/HoverTracker.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/SkinEdit.h"
#include "common/ui/SkinSpinButton.h"
#include "common/ui/TimerSet.h"
#include "common/ui/UiDraw.h"
#include "common/ui/tests/UiTestEnv.h"
#include "platform/Clock.h"

namespace {

// ColorToHls and HlsToColor must undo each other up to rounding. TintColor takes two percentages
// that move lightness and saturation towards 255 when positive and towards 0 when negative.
TEST(ColorTint, HlsTintsTowardsTheEnds)
{
    int h = 0, l = 0, s = 0;
    ColorToHls(RGB(0, 120, 215), h, l, s);
    EXPECT_EQ(h, 146);  // 206.5 degrees on the 0-255 scale
    EXPECT_EQ(l, 108);
    EXPECT_EQ(s, 255);
    // HLS parts are kept in whole steps, so converting back to RGB can miss the original slightly.
    // The round trip is therefore checked with a tolerance of 2 per channel, not for equality.
    const COLORREF back = HlsToColor(h, l, s);
    EXPECT_NEAR(GetRValue(back), 0, 2);
    EXPECT_NEAR(GetGValue(back), 120, 2);
    EXPECT_NEAR(GetBValue(back), 215, 2);
    // Lightness +70 %, saturation -57 %: 108 -> 210, 255 -> 110.
    const COLORREF hot = TintColor(RGB(0, 120, 215), 70, -57);
    // The expected numbers follow from moving 70 % of the remaining way up, 108 + 0.7 × (255 −
    // 108) ≈ 211, and keeping 43 % of the saturation, 255 × 0.43 ≈ 110. The tolerances cover the
    // rounding in both conversions.
    ColorToHls(hot, h, l, s);
    EXPECT_NEAR(l, 210, 2);
    EXPECT_NEAR(s, 110, 3);
    // Zero percentages must return the colour unchanged, bit for bit, and +100 % lightness must
    // reach pure white whatever the hue and saturation were.
    EXPECT_EQ(TintColor(RGB(128, 128, 128), 0, 0), RGB(128, 128, 128));
    EXPECT_EQ(TintColor(RGB(10, 20, 30), 100, 0), RGB(255, 255, 255));
}

// The combo box and its edit field count as one hover area. The callback given to Bind runs once
// when the pointer enters and once when it finally leaves, while moving between the two windows
// only changes which one is tracked.
TEST(HoverTracker, MovingIntoTheEditFieldKeepsTheComboHotWithoutRepaint)
{
    uitest::EnsureApp();
    QWidget combo, edit, other;
    int applied = 0;
    CHoverTracker tracker;
    // applied counts how often the tracker applies a hover change, so real enters and leaves can
    // be told apart from moves inside the area.
    tracker.Bind(&combo, CHoverTracker::OptRepaint, [&] { ++applied; });
    tracker.OnMouseMove(&combo);
    EXPECT_TRUE(tracker.IsInside());
    EXPECT_EQ(applied, 1);
    // Neither a second move over the same window nor the move over the edit may call the callback
    // again, so the count stays at 1.
    tracker.OnMouseMove(&combo);
    tracker.OnMouseMove(&edit);
    EXPECT_TRUE(tracker.IsInside());
    EXPECT_EQ(tracker.Tracked(), &edit);
    EXPECT_EQ(applied, 1);
    tracker.OnMouseLeave(&combo);  // not the tracked window: ignored
    EXPECT_TRUE(tracker.IsInside());
    // Leaving the window that is now tracked ends the hover and runs the callback a second time.
    tracker.OnMouseLeave(&edit);
    EXPECT_FALSE(tracker.IsInside());
    EXPECT_EQ(applied, 2);
    (void)other;
}

// Each test in this suite runs once per skin index from the instantiation at the end. m_dir is
// built from that index before the test body and lives until the test ends.
class Combo : public ::testing::TestWithParam<int> {
protected:
    uitest::ProgramDir m_dir{GetParam()};
};

TEST_P(Combo, EnterStaysInTheComboBox)
{
    // The dialog has a default OK button wired to accept, so a Return that escaped the combo box
    // would close the dialog and set its result.
    QDialog dlg;
    auto* ok = new QPushButton("OK", &dlg);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    auto* combo = new CSkinComboBox(&dlg);
    combo->addItems({QStringLiteral("192.168.1.10"), QStringLiteral("会议服务器")});
    int enters = 0;
    QObject::connect(combo, &CSkinComboBox::enterPressed, [&] { ++enters; });
    dlg.show();
    combo->setFocus();
    // Return is sent both to the embedded line edit and to the combo box itself, since either may
    // receive the key depending on where focus sits. The combo must handle both.
    for (QWidget* target : {static_cast<QWidget*>(combo->lineEdit()), static_cast<QWidget*>(combo)}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    }
    // One enterPressed per key, a dialog still shown and a result of 0 prove that neither key
    // reached the default button's accept.
    EXPECT_EQ(enters, 2);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(combo->count(), 2);  // Enter adds no item
    dlg.hide();
}

TEST_P(Combo, FieldHeightHotColoursAndDisabledLook)
{
    QWidget host;
    host.resize(200, 60);
    auto* combo = new CSkinComboBox(&host);
    combo->SetBorderColor(RGB(150, 170, 200));
    // The combo is 160 × 26 pixels. The drop button checked below takes the rightmost 17 pixels, x
    // 143 to 159, at full height.
    combo->setGeometry(10, 10, 160, 26);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(combo->FieldHeight(), 20);
    EXPECT_EQ(combo->maxVisibleItems(), 20);
    EXPECT_EQ(combo->DropButtonRect(), QRect(160 - 17, 0, 17, 26));

    COLORREF face = 0, outline = 0, arrow = 0;
    // ButtonColors writes the colours the drop button is painted with in the current state. A
    // cold, enabled button uses a fixed grey face and the button shadow outline.
    combo->ButtonColors(&face, &outline, &arrow);
    EXPECT_EQ(face, RGB(215, 215, 215));
    EXPECT_EQ(outline, GetSysColor(COLOR_BTNSHADOW));
    QImage cold = uitest::Grab(combo);
    EXPECT_EQ(cold.pixelColor(0, 5), QColor(150, 170, 200));  // the owner's border colour
    // x 150 lies inside the drop button (143 to 159), so this pixel shows the grey face rather
    // than the edit field.
    EXPECT_EQ(cold.pixelColor(150, 5), QColor(215, 215, 215));

    // The mouse over the combo box lights the button in a tint of the highlight.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(combo, &enter);
    EXPECT_TRUE(combo->IsHot());
    combo->ButtonColors(&face, &outline, &arrow);
    EXPECT_EQ(outline, GetSysColor(COLOR_HIGHLIGHT));
    // The hot face is the highlight colour run through the same tint as in the ColorTint test, +70
    // % lightness and −57 % saturation, while the arrow turns black.
    EXPECT_EQ(face, TintColor(GetSysColor(COLOR_HIGHLIGHT), 70, -57));
    EXPECT_EQ(arrow, RGB(0, 0, 0));
    // The repaint count is taken here so it can be shown that the enter on the line edit causes no
    // extra repaint.
    const int repaints = combo->HoverRepaints();
    QEnterEvent enterEdit(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(combo->lineEdit(), &enterEdit);
    EXPECT_TRUE(combo->IsHot());
    EXPECT_EQ(combo->HoverRepaints(), repaints);
    // A Leave on the child line edit ends the hot state of the whole combo box, because both count
    // as one hover area.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(combo->lineEdit(), &leave);
    EXPECT_FALSE(combo->IsHot());

    // When disabled, the face keeps its cold grey and only the arrow changes to the grey text
    // colour.
    combo->setEnabled(false);
    combo->ButtonColors(&face, &outline, &arrow);
    EXPECT_EQ(face, RGB(215, 215, 215));
    EXPECT_EQ(arrow, GetSysColor(COLOR_GRAYTEXT));
    const QImage off = uitest::Grab(combo);
    EXPECT_EQ(off.pixelColor(1, 1), QColor(240, 240, 240));  // inner frame in the button face colour
    host.hide();
}

// A plain CSkinEdit draws a one-pixel frame. Column 0 takes the frame colour, which is the button
// shadow by default or whatever SetBorderColor set, and column 1 is already the white field.
TEST_P(Combo, EditFrameColour)
{
    CSkinEdit edit;
    edit.resize(120, 22);
    EXPECT_EQ(edit.FrameColor(), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(uitest::Grab(&edit).pixelColor(0, 10), QColor(160, 160, 160));
    edit.SetBorderColor(RGB(1, 2, 3));
    const QImage img = uitest::Grab(&edit);
    EXPECT_EQ(img.pixelColor(0, 10), QColor(1, 2, 3));
    EXPECT_EQ(img.pixelColor(1, 10), QColor(255, 255, 255));
}

// Runs every Combo test once with skin index 0 and once with skin index 1.
INSTANTIATE_TEST_SUITE_P(BothSkins, Combo, ::testing::Values(0, 1));

// A spin button with a buddy edit keeps its position, its limit state and its grey arrow halves in
// step with the buddy's text, and stepping writes the new value back into the buddy.
TEST(SpinButton, LimitStatesAndTypingIntoTheBuddy)
{
    uitest::EnsureApp();
    QWidget host;
    auto* edit = new QLineEdit(&host);
    edit->setGeometry(10, 10, 60, 20);
    auto* spin = new CSkinSpinButton(&host);
    spin->SetBuddy(edit);
    spin->SetRange32(0, 10);
    spin->SetPos(10);
    // Setting a buddy registers the button and installs a hook held at class level. The hook goes
    // away once the last registered button is deleted, as the end of the test checks.
    EXPECT_TRUE(spin->IsRegistered());
    EXPECT_TRUE(CSkinSpinButton::HookInstalled());
    EXPECT_EQ(spin->LimitState(), CSkinSpinButton::LimitMax);
    // DisabledHalves is a bit mask: 1 is the half that steps towards the upper end and 2 the other
    // half, so 3 greys both.
    EXPECT_EQ(spin->DisabledHalves(), 1);  // the up arrow is grey
    edit->setText(QStringLiteral("5"));
    // Text typed into the buddy sets the position at once and clears the grey half, since 5 lies
    // inside 0..10.
    EXPECT_EQ(spin->GetPos(), 5);
    EXPECT_EQ(spin->DisabledHalves(), 0);
    EXPECT_FALSE(spin->PressedPending());  // typing is not a press
    edit->setText(
        QString::fromUtf8("1\xC2\xA0"
                          "0"));  // 10 with a no-break space
    EXPECT_EQ(spin->GetPos(), 10);
    // OnDeltaPos gets the current position and a step, and returns 1 when it refuses the step and
    // 0 when it takes it. A refused step leaves the position as it was.
    EXPECT_EQ(spin->OnDeltaPos(10, 1), 1);  // a step past the range is refused
    EXPECT_EQ(spin->GetPos(), 10);
    // The accepted step 10 − 1 = 9 is written into the buddy text and marks the pressed look as
    // pending.
    EXPECT_EQ(spin->OnDeltaPos(10, -1), 0);
    EXPECT_EQ(spin->GetPos(), 9);
    EXPECT_TRUE(spin->PressedPending());
    EXPECT_EQ(edit->text(), QStringLiteral("9"));
    EXPECT_EQ(spin->OnDeltaPos(9, -9), 0);  // reaching a limit clears the pressed look
    EXPECT_EQ(spin->LimitState(), CSkinSpinButton::LimitMin);
    EXPECT_FALSE(spin->PressedPending());
    // Saves a picture of the host at the minimum under the name spin_min.
    uitest::SaveShot(&host, QStringLiteral("spin_min"));

    // Deleting the only registered button must also remove the hook.
    delete spin;
    EXPECT_FALSE(CSkinSpinButton::HookInstalled());
}

// SetRange32(10, 0) makes the range run backwards. Minimum and Maximum report the sorted ends and
// LimitState follows them, but the arrows follow the ends as set, so the up arrow steps towards 0.
TEST(SpinButton, DescendingRangeAndClicks)
{
    uitest::EnsureApp();
    CSkinSpinButton spin(nullptr, 0);
    spin.SetRange32(10, 0);
    spin.SetPos(0);
    EXPECT_TRUE(spin.IsDescending());
    EXPECT_EQ(spin.Minimum(), 0);
    EXPECT_EQ(spin.Maximum(), 10);
    EXPECT_EQ(spin.LimitState(), CSkinSpinButton::LimitMin);
    // The up arrow moves towards the upper end as set (0 here), so it is the grey one.
    EXPECT_EQ(spin.DisabledHalves(), 1);
    uitest::Press(&spin, QPoint(9, 15));  // down arrow: away from 0
    uitest::Release(&spin, QPoint(9, 15));
    EXPECT_EQ(spin.GetPos(), 1);
    // y 3 lies in the upper half, which steps back towards 0.
    uitest::Press(&spin, QPoint(9, 3));
    uitest::Release(&spin, QPoint(9, 3));
    EXPECT_EQ(spin.GetPos(), 0);

    // Equal ends put the position on both limits at once, so both halves are grey, 1 | 2 = 3.
    CSkinSpinButton same(nullptr, 0);
    same.SetRange32(4, 4);
    same.SetPos(4);
    EXPECT_EQ(same.LimitState(), CSkinSpinButton::LimitBoth);
    EXPECT_EQ(same.DisabledHalves(), 3);

    // With UDS_WRAP the button does not use the custom look.
    CSkinSpinButton wrap(nullptr, UDS_WRAP);
    EXPECT_FALSE(wrap.IsCustomLook());
}

// Converts a system colour index to a QColor, so pixels can be compared with the current system
// palette.
QColor Sys(int index)
{
    return ToQColor(GetSysColor(index));
}

// An arrow at its limit is drawn in the button shadow colour instead of black, while its face
// keeps the same grey.
TEST(SpinButton, FacesArrowsAndTheGreyArrowInPixels)
{
    uitest::EnsureApp();
    // Vertical, right of its buddy: halves y 2..9 and 10..17, x 0..15.
    CSkinSpinButton spin;
    spin.SetRange32(0, 10);
    spin.SetPos(5);
    QImage img = uitest::Grab(&spin);
    EXPECT_EQ(img.pixelColor(3, 5), QColor(215, 215, 215));   // upper face
    EXPECT_EQ(img.pixelColor(3, 12), QColor(215, 215, 215));  // lower face, not filled by a stale brush
    EXPECT_EQ(img.pixelColor(0, 6), Sys(COLOR_BTNSHADOW));    // outline
    // (9, 6) and (9, 14) lie on the up and down arrow glyphs.
    EXPECT_EQ(img.pixelColor(9, 6), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(9, 14), QColor(Qt::black));
    spin.SetPos(10);
    img = uitest::Grab(&spin);
    EXPECT_EQ(img.pixelColor(9, 6), Sys(COLOR_BTNSHADOW));  // up arrow greyed
    EXPECT_EQ(img.pixelColor(9, 14), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(3, 12), QColor(215, 215, 215));

    // Horizontal: at the maximum the right arrow is the grey one, at the minimum the left.
    CSkinSpinButton horz(nullptr, UDS_HORZ);
    // At 36 × 18 each half is 18 pixels wide, so x 9 is in the left half and x 25 and 27 are in
    // the right one. IsHalfGrey(0) is the left half and IsHalfGrey(1) the right.
    horz.resize(36, 18);
    horz.SetRange32(0, 10);
    horz.SetPos(10);
    EXPECT_FALSE(horz.IsHalfGrey(0));
    EXPECT_TRUE(horz.IsHalfGrey(1));
    img = uitest::Grab(&horz);
    EXPECT_EQ(img.pixelColor(9, 8), QColor(Qt::black));      // left arrow
    EXPECT_EQ(img.pixelColor(25, 8), Sys(COLOR_BTNSHADOW));  // right arrow
    EXPECT_EQ(img.pixelColor(3, 3), QColor(215, 215, 215));
    EXPECT_EQ(img.pixelColor(21, 3), QColor(215, 215, 215));
    uitest::Press(&horz, QPoint(27, 8));  // right: refused at the maximum
    uitest::Release(&horz, QPoint(27, 8));
    EXPECT_EQ(horz.GetPos(), 10);
    // The left arrow steps down from 10 to 9.
    uitest::Press(&horz, QPoint(9, 8));
    uitest::Release(&horz, QPoint(9, 8));
    EXPECT_EQ(horz.GetPos(), 9);
    // At the minimum the grey half moves to the left.
    horz.SetPos(0);
    EXPECT_TRUE(horz.IsHalfGrey(0));
    EXPECT_FALSE(horz.IsHalfGrey(1));
}

// A press steps at once and marks the pressed half. The next paint draws that half sunken, with
// the arrow offset, and consumes the mark, so only one paint shows it.
TEST(SpinButton, PressedHalfIsDrawnSunkenForOnePaint)
{
    uitest::EnsureApp();
    CSkinSpinButton spin;
    spin.SetRange32(0, 10);
    spin.SetPos(5);
    // (9, 5) is in the upper half, so the press steps from 5 to 6 before any timer runs.
    uitest::Press(&spin, QPoint(9, 5));
    EXPECT_EQ(spin.GetPos(), 6);
    // ASSERT stops the test here because the pixel checks below only make sense while a press is
    // pending.
    ASSERT_TRUE(spin.PressedPending());
    QImage img = uitest::Grab(&spin);
    // Upper half (0, 2)-(15, 9): shadow outside, dark shadow inside it, then a face line.
    EXPECT_EQ(img.pixelColor(5, 2), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(img.pixelColor(5, 3), Sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(img.pixelColor(1, 5), Sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(img.pixelColor(5, 9), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(img.pixelColor(5, 8), Sys(COLOR_3DLIGHT));
    EXPECT_EQ(img.pixelColor(5, 4), Sys(COLOR_BTNFACE));
    EXPECT_EQ(img.pixelColor(10, 6), QColor(Qt::black));  // the arrow, one pixel right and down
    // Grabbing painted the button, and that paint cleared the pending flag.
    EXPECT_FALSE(spin.PressedPending());
    img = uitest::Grab(&spin);
    EXPECT_EQ(img.pixelColor(5, 3), QColor(215, 215, 215));  // the next paint is plain again
    uitest::Release(&spin, QPoint(9, 5));
}

// A held arrow steps once at the press, again after kRepeatDelay and then every kRepeatInterval.
// The manual clock drives this, so each step can be counted.
TEST(SpinButton, HeldArrowRepeatsUntilReleasedOrAtTheLimit)
{
    uitest::EnsureApp();
    qv::ManualClock clock;
    // CTimerSet reads the injected clock, so AdvanceManual fires the button's timers
    // deterministically. The inner block destroys every control before the clock is removed at the
    // end.
    CTimerSet::UseManualClock(&clock);
    {
        CSkinSpinButton spin;
        spin.SetRange32(0, 100);
        spin.SetPos(0);
        uitest::Press(&spin, QPoint(9, 5));
        EXPECT_EQ(spin.GetPos(), 1);  // at once
        CTimerSet::AdvanceManual(CSkinSpinButton::kRepeatDelay - 1);
        EXPECT_EQ(spin.GetPos(), 1);
        CTimerSet::AdvanceManual(1);
        EXPECT_EQ(spin.GetPos(), 2);
        CTimerSet::AdvanceManual(CSkinSpinButton::kRepeatInterval);
        EXPECT_EQ(spin.GetPos(), 3);
        // Ten more intervals give ten more steps: 3 + 10 = 13.
        CTimerSet::AdvanceManual(10 * CSkinSpinButton::kRepeatInterval);
        EXPECT_EQ(spin.GetPos(), 13);
        // Off the arrow the repeat pauses; back on it, it goes on.
        uitest::Move(&spin, QPoint(9, 40), true);
        CTimerSet::AdvanceManual(5 * CSkinSpinButton::kRepeatInterval);
        EXPECT_EQ(spin.GetPos(), 13);
        uitest::Move(&spin, QPoint(9, 5), true);
        CTimerSet::AdvanceManual(CSkinSpinButton::kRepeatInterval);
        EXPECT_EQ(spin.GetPos(), 14);
        uitest::Release(&spin, QPoint(9, 5));
        // After the release, 2000 ms pass without a further step.
        CTimerSet::AdvanceManual(2000);
        EXPECT_EQ(spin.GetPos(), 14);

        // The down arrow held at a small range stops at the minimum.
        spin.SetRange32(0, 5);
        spin.SetPos(5);
        uitest::Press(&spin, QPoint(9, 14));
        // 3000 ms are enough for all five steps from 5 to 0. The repeat then stops by itself and
        // its timer is no longer running.
        CTimerSet::AdvanceManual(3000);
        EXPECT_EQ(spin.GetPos(), 0);
        EXPECT_EQ(spin.LimitState(), CSkinSpinButton::LimitMin);
        EXPECT_FALSE(spin.Timers()->IsRunning(1));
        uitest::Release(&spin, QPoint(9, 14));

        // A control that goes away while held stops stepping.
        QWidget host;
        auto* held = new CSkinSpinButton(&host);
        held->SetRange32(0, 100);
        host.show();
        uitest::Press(held, QPoint(9, 5));
        // Hiding the host while the arrow is still held must stop the repeat, so only the
        // immediate step from 0 to 1 remains.
        host.hide();
        CTimerSet::AdvanceManual(2000);
        EXPECT_EQ(held->GetPos(), 1);
    }
    CTimerSet::UseManualClock(nullptr);
}

// Two buttons are given the same buddy. The later SetBuddy takes the buddy's entry, so typed text
// moves only the second button.
TEST(SpinButton, TheLaterSpinButtonServesASharedBuddy)
{
    uitest::EnsureApp();
    QWidget host;
    auto* edit = new QLineEdit(&host);
    CSkinSpinButton first(&host), second(&host);
    first.SetRange32(0, 100);
    second.SetRange32(0, 100);
    first.SetBuddy(edit);
    second.SetBuddy(edit);
    EXPECT_EQ(CSkinSpinButton::BuddyOwner(edit), &second);
    edit->setText(QStringLiteral("42"));
    EXPECT_EQ(second.GetPos(), 42);
    EXPECT_EQ(first.GetPos(), 0);
    delete edit;  // the buddy goes first: its entry goes with it
    EXPECT_EQ(CSkinSpinButton::BuddyOwner(edit), nullptr);
    // With the buddy gone no entry is left, so the hook is removed even though both buttons still
    // exist.
    EXPECT_FALSE(CSkinSpinButton::HookInstalled());
}

}  // namespace
