// Skinned scroll bars: geometry, auto-repeat, dragging, and the frame around a view.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <vector>

#include "common/ui/SkinInfo.h"
#include "common/ui/SkinScrollBar.h"
#include "common/ui/SkinScrollFrame.h"
#include "common/ui/TimerSet.h"
#include "common/ui/UiDraw.h"
#include "common/ui/tests/UiTestEnv.h"
#include "platform/Clock.h"

namespace {

// Builds a blank skin bitmap of 9 columns by 3 rows of c-pixel cells, the layout that the frame
// tests read back as width / 9.
QImage Cells(int c)
{
    QImage img(9 * c, 3 * c, QImage::Format_ARGB32);
    img.fill(Qt::gray);
    return img;
}

// One call from the bar to its request handler, stamped with the manual clock so the repeat timing
// can be checked.
struct Request {
    UINT message;
    int code;
    int pos;
    std::uint32_t at;
};

// The fixture builds a bar 16 wide and 200 high with range 0..99 and page 10. The handler stands
// in for the owner: it applies line and page steps within the range and hands the new position
// back, which is what moves the thumb.
class ScrollBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        CTimerSet::UseManualClock(&m_clock);
        m_bar = std::make_unique<CSkinScrollBar>(true);
        m_bar->SetBitmap(Cells(16));
        m_bar->resize(16, 200);
        SetInfo(0, 99, 10, 0);
        m_bar->SetRequestHandler([this](UINT message, int code, int pos) {
            m_requests.push_back({message, code, pos, m_clock.TickMs()});
            // The owner scrolls and hands the new position back.
            SkinScrollInfo info = m_bar->GetScrollInfo();
            if (code == SB_LINEDOWN)
                info.pos = std::min(info.pos + 1, info.max);
            else if (code == SB_LINEUP)
                info.pos = std::max(info.pos - 1, info.min);
            else if (code == SB_PAGEDOWN)
                info.pos = std::min(info.pos + info.page, info.max);
            // Only the position is taken from the copy; the rest of the bar's info stays as set.
            info.mask = SIF_POS;
            m_bar->SetScrollInfo(info, true);
        });
    }
    void TearDown() override
    {
        // The bar is destroyed before the manual clock is removed, since its timers run on that
        // clock.
        m_bar.reset();
        CTimerSet::UseManualClock(nullptr);
    }
    void SetInfo(int min, int max, int page, int pos)
    {
        SkinScrollInfo info;
        info.min = min;
        info.max = max;
        info.page = page;
        info.pos = pos;
        m_bar->SetScrollInfo(info, true);
    }

    qv::ManualClock m_clock;
    std::unique_ptr<CSkinScrollBar> m_bar;
    std::vector<Request> m_requests;
};

// Arrows take 16 pixels at each end, so the track is 200 − 32 = 168. The thumb is 168 × 10 / 100 =
// 16 pixels and travels 168 − 16 = 152 pixels over positions 0 to 99 − 10 + 1 = 90, so position 45
// puts it at 76.
TEST_F(ScrollBar, TrackAndThumbGeometry)
{
    EXPECT_EQ(m_bar->size(), QSize(16, 200));
    EXPECT_EQ(m_bar->TrackLength(), 168);
    EXPECT_EQ(m_bar->ThumbSize(false), 16);
    for (int pos : {0, 45, 90}) {
        SetInfo(0, 99, 10, pos);
        EXPECT_EQ(m_bar->ThumbOffset(), 152 * pos / 90);
        EXPECT_EQ(m_bar->GetPartRect(CSkinScrollBar::PartThumb), QRect(0, 16 + 152 * pos / 90, 16, 16));
    }
    SetInfo(0, 99, 10, 45);
    EXPECT_EQ(m_bar->HitTest(QPoint(5, 0)), CSkinScrollBar::PartFirstArrow);
    EXPECT_EQ(m_bar->HitTest(QPoint(5, 16)), CSkinScrollBar::PartTrackBefore);
    // At position 45 the thumb covers y 92 to 107, so y 108 is already the track after it, and the
    // second arrow starts at 200 − 16 = 184.
    EXPECT_EQ(m_bar->HitTest(QPoint(5, 16 + 76)), CSkinScrollBar::PartThumb);
    EXPECT_EQ(m_bar->HitTest(QPoint(5, 16 + 92)), CSkinScrollBar::PartTrackAfter);
    EXPECT_EQ(m_bar->HitTest(QPoint(5, 184)), CSkinScrollBar::PartSecondArrow);
    EXPECT_EQ(m_bar->HitTest(QPoint(5, -1)), CSkinScrollBar::PartNone);
    EXPECT_EQ(m_bar->HitTest(QPoint(5, 200)), CSkinScrollBar::PartNone);

    // A small page still gets a 6-pixel thumb; a track of 5 pixels or less none.
    SetInfo(0, 9999, 1, 0);
    EXPECT_EQ(m_bar->ThumbSize(false), 6);
    // At height 37 the track is 37 − 32 = 5.
    m_bar->resize(16, 37);
    EXPECT_EQ(m_bar->TrackLength(), 5);
    EXPECT_EQ(m_bar->ThumbSize(false), 0);
    // No track at all: the arrows share the length.
    m_bar->resize(16, 20);
    EXPECT_EQ(m_bar->ArrowSize(), 10);
    // Page as large as the range: no thumb, and no division by zero.
    m_bar->resize(16, 200);
    // The page of 10 covers the whole range 0..9, so there is nothing to scroll. The thumb size is
    // 0 and the offset sits in the middle of the track.
    SetInfo(0, 9, 10, 0);
    EXPECT_EQ(m_bar->ThumbSize(true), 0);
    EXPECT_EQ(m_bar->ThumbOffset(), (168 - m_bar->ThumbSize(false)) / 2);
}

TEST_F(ScrollBar, HoldingTheSecondArrowRepeatsAfterHalfASecond)
{
    SetInfo(0, 99, 10, 85);
    // This handler steps one line whatever the code and hands the position back without a redraw.
    // Starting at 85, holding the second arrow (y 190) should run to 99.
    m_bar->SetRequestHandler([this](UINT message, int code, int pos) {
        m_requests.push_back({message, code, pos, m_clock.TickMs()});
        SkinScrollInfo info = m_bar->GetScrollInfo();
        info.pos = std::min(info.pos + 1, 99);
        info.mask = SIF_POS;
        m_bar->SetScrollInfo(info, false);
    });
    const std::uint32_t t0 = m_clock.TickMs();
    uitest::Press(m_bar.get(), QPoint(8, 190));
    CTimerSet::AdvanceManual(2000);
    // At once, at 500 ms, then every 100 ms until the position reaches the maximum.
    ASSERT_GE(m_requests.size(), 3u);
    EXPECT_EQ(m_requests[0].at - t0, 0u);
    EXPECT_EQ(m_requests[1].at - t0, 500u);
    EXPECT_EQ(m_requests[2].at - t0, 600u);
    for (const Request& r : m_requests) {
        EXPECT_EQ(r.message, WM_VSCROLL);
        EXPECT_EQ(r.code, SB_LINEDOWN);
    }
    // The 14 steps from 85 to 99 fall at 0 ms and then at 500, 600 … 1700 ms, all within the 2000
    // ms advanced. At the maximum the repeat timer stops.
    EXPECT_EQ(m_requests.size(), 14u);  // 85 -> 99
    EXPECT_EQ(m_bar->GetScrollInfo().pos, 99);
    EXPECT_FALSE(m_bar->Timers()->IsRunning(100));
    uitest::Release(m_bar.get(), QPoint(8, 190));
    // After the release no part is pressed, which is reported as -1.
    EXPECT_EQ(m_bar->PressedPart(), -1);
}

TEST_F(ScrollBar, RepeatPausesWhileThePointerIsOutsideThePressedPart)
{
    SetInfo(0, 99, 10, 0);
    // At position 0 the thumb covers y 16..31, so y 150 is the track after it and the press pages
    // down at once.
    uitest::Press(m_bar.get(), QPoint(8, 150));  // track after the thumb
    EXPECT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].code, SB_PAGEDOWN);
    // x 40 is outside the 16-pixel-wide bar, so no page requests come during the whole second.
    uitest::Move(m_bar.get(), QPoint(40, 150), true);  // outside
    CTimerSet::AdvanceManual(1000);
    EXPECT_EQ(m_requests.size(), 1u);
    uitest::Move(m_bar.get(), QPoint(8, 190), true);  // back, but on another part
    uitest::Move(m_bar.get(), QPoint(8, 150), true);
    // Back on the pressed part, the repeat resumes and the next request comes within 100 ms.
    CTimerSet::AdvanceManual(100);
    EXPECT_EQ(m_requests.size(), 2u);
    uitest::Release(m_bar.get(), QPoint(8, 150));
    CTimerSet::AdvanceManual(1000);
    EXPECT_EQ(m_requests.size(), 2u);

    // A bar hidden while held gets no release; the repeat ends all the same.
    m_bar->show();
    uitest::Press(m_bar.get(), QPoint(8, 190));
    m_bar->hide();
    EXPECT_EQ(m_bar->PressedPart(), -1);
    CTimerSet::AdvanceManual(2000);
    EXPECT_EQ(m_requests.size(), 3u);
}

TEST_F(ScrollBar, DraggingSendsTrackOnlyOnChangeAndPositionAtRelease)
{
    SetInfo(0, 99, 10, 0);
    // y 20 is on the thumb at position 0 (y 16..31), so the press starts a drag instead of a page
    // request.
    uitest::Press(m_bar.get(), QPoint(8, 20));  // on the thumb
    EXPECT_TRUE(m_bar->IsDragging());
    // Requests made by the press are dropped, so only the drag's own requests are counted.
    m_requests.clear();
    uitest::Move(m_bar.get(), QPoint(8, 21), true);  // 90 * 1 / 152 = 0: no change
    EXPECT_TRUE(m_requests.empty());
    uitest::Move(m_bar.get(), QPoint(8, 96), true);  // 90 * 76 / 152 = 45
    // The same point again changes nothing, so no second SB_THUMBTRACK is sent.
    uitest::Move(m_bar.get(), QPoint(8, 96), true);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].code, SB_THUMBTRACK);
    EXPECT_EQ(m_requests[0].pos, 45);
    // trackPos holds the drag's position while dragging and returns to -1 after the release.
    EXPECT_EQ(m_bar->GetScrollInfo().trackPos, 45);
    uitest::Move(m_bar.get(), QPoint(8, 1000), true);  // clamped to max - page + 1
    EXPECT_EQ(m_requests.back().pos, 90);
    uitest::Release(m_bar.get(), QPoint(8, 1000));
    EXPECT_EQ(m_requests.back().code, SB_THUMBPOSITION);
    EXPECT_EQ(m_requests.back().pos, 90);
    // There are three requests in all: tracking to 45, tracking to 90, and the final position 90.
    EXPECT_EQ(m_requests.size(), 3u);
    EXPECT_FALSE(m_bar->IsDragging());
    EXPECT_EQ(m_bar->GetScrollInfo().trackPos, -1);
}

// A range is placed by how far the position is into it, wherever the range starts: the
// thumb stands at the track's start at the first position and at its end at the last
// (max - page + 1), and a drag runs from the first position to the last.
struct RangeCase {
    const char* name;
    int min, max, page;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Reuses the ScrollBar fixture's bar, clock and request log, with a RangeCase as parameter.
class ScrollRange : public ScrollBar, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ScrollRange, ThumbAndDragFollowThePositionWithinTheRange)
{
    const RangeCase& c = GetParam();
    // last is the position that shows the final page, for example 199 − 10 + 1 = 190 for the range
    // starting at 100.
    const int last = c.max - c.page + 1;
    // The thumb's column of the skin in red, so the drawn thumb can be found.
    QImage cells = Cells(16);
    QPainter(&cells).fillRect(QRect(2 * 16, 0, 16, 3 * 16), Qt::red);
    m_bar->SetBitmap(cells);
    const int t = m_bar->TrackLength();
    SetInfo(c.min, c.max, c.page, c.min);
    const int s = m_bar->ThumbSize(false);
    // Every case has page / range = 1 / 10, so the thumb is 168 / 10 = 16 pixels, which the pixel
    // checks rely on.
    ASSERT_EQ(s, 16);
    struct Place {
        int pos;
        int offset;
    };
    // The first, middle and last positions should put the thumb at 0, (168 − 16) / 2 = 76 and 152.
    // For −50..49 the middle position is −50 + (40 + 50) / 2 = −5.
    for (const Place& at : {Place{c.min, 0}, Place{c.min + (last - c.min) / 2, (t - s) / 2}, Place{last, t - s}}) {
        SetInfo(c.min, c.max, c.page, at.pos);
        EXPECT_EQ(m_bar->ThumbOffset(), at.offset) << "position " << at.pos;
        const QImage drawn = uitest::Grab(m_bar.get());
        EXPECT_EQ(drawn.pixelColor(8, 16 + at.offset), QColor(Qt::red)) << "position " << at.pos;
        // Red at the offset and not one pixel above it shows that the drawn thumb starts exactly
        // there.
        EXPECT_NE(drawn.pixelColor(8, 16 + at.offset - 1), QColor(Qt::red)) << "position " << at.pos;
    }

    SetInfo(c.min, c.max, c.page, c.min);
    // The press hits the middle of the thumb at the first position, which starts a drag.
    uitest::Press(m_bar.get(), QPoint(8, 16 + s / 2));
    ASSERT_TRUE(m_bar->IsDragging());
    // Dragging far past either end clamps to last and to min.
    uitest::Move(m_bar.get(), QPoint(8, 1000), true);
    ASSERT_FALSE(m_requests.empty());
    EXPECT_EQ(m_requests.back().code, SB_THUMBTRACK);
    EXPECT_EQ(m_requests.back().pos, last) << "dragged to the end";
    EXPECT_EQ(m_bar->ThumbOffset(), t - s);
    uitest::Move(m_bar.get(), QPoint(8, -1000), true);
    EXPECT_EQ(m_requests.back().pos, c.min) << "dragged to the start";
    // Moving the thumb's centre by half of the travel and releasing gives the middle position.
    uitest::Move(m_bar.get(), QPoint(8, 16 + s / 2 + (t - s) / 2), true);
    uitest::Release(m_bar.get(), QPoint(8, 16 + s / 2 + (t - s) / 2));
    EXPECT_EQ(m_requests.back().code, SB_THUMBPOSITION);
    EXPECT_EQ(m_requests.back().pos, c.min + (last - c.min) / 2) << "dragged halfway";
}

// The cases start at 0, at 100, below zero, and at 1000 with a larger page. The test names come
// from the name field.
INSTANTIATE_TEST_SUITE_P(Table, ScrollRange,
                         ::testing::Values(RangeCase{"FromZero", 0, 99, 10}, RangeCase{"FromOneHundred", 100, 199, 10},
                                           RangeCase{"FromMinusFifty", -50, 49, 10},
                                           RangeCase{"FromAThousandLargePage", 1000, 1999, 100}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST_F(ScrollBar, HoverFollowsThePointer)
{
    // A move without a button held only sets the hover part, and a Leave event clears it to -1.
    uitest::Move(m_bar.get(), QPoint(8, 5), false);
    EXPECT_EQ(m_bar->HoverPart(), CSkinScrollBar::PartFirstArrow);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_bar.get(), &leave);
    EXPECT_EQ(m_bar->HoverPart(), -1);
}

// Runs the frame tests once per skin index.
class ScrollFrame : public ::testing::TestWithParam<int> {
protected:
    uitest::ProgramDir m_dir{GetParam()};
};

TEST_P(ScrollFrame, WrapsAViewAndFollowsItsScrollState)
{
    QWidget panel;
    panel.resize(220, 200);
    panel.setStyleSheet("background: white");
    auto* list = new QListWidget(&panel);
    list->setGeometry(10, 10, 200, 180);
    for (int i = 0; i < 100; ++i)
        list->addItem(QStringLiteral("参会成员 %1 号").arg(i + 1));
    panel.show();
    const QImage bitmap = LoadSkinBitmap(133);
    ASSERT_FALSE(bitmap.isNull());
    // Attaching wraps the list in a frame that takes over the list's place and geometry, and moves
    // the list into the frame's clip window.
    CSkinScrollFrame* frame = AttachSkinScrollBars(list, bitmap);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(AttachSkinScrollBars(list, bitmap), frame);  // the same frame again
    EXPECT_EQ(frame->geometry(), QRect(10, 10, 200, 180));
    EXPECT_EQ(list->parentWidget(), frame->ClipWindow());
    QCoreApplication::processEvents();
    frame->SyncFromView();
    // The skin bitmap is 9 cells wide, so the cell size is its width / 9.
    const int c = bitmap.width() / 9;
    EXPECT_EQ(frame->CellSize(), c);
    // The list's border now runs around list and bar.
    EXPECT_EQ(frame->BorderWidth(), 1);
    EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
    CSkinScrollBar* v = frame->VerticalBar();
    EXPECT_TRUE(v->isVisibleTo(frame));
    // Inside the 1-pixel border the bar sits at the right, at x 200 − 1 − c, and runs 180 − 2 =
    // 178 pixels high. The list keeps 200 − 2 − c of width.
    EXPECT_EQ(v->geometry(), QRect(199 - c, 1, c, 178));
    EXPECT_EQ(list->geometry().width(), 198 - c);
    EXPECT_EQ(uitest::Grab(frame).pixelColor(0, 50), ToQColor(g_SkinInfo.crLine));

    // The skinned bar scrolls the view, and the view's scrolling moves the bar.
    QScrollBar* native = list->verticalScrollBar();
    // y 180 − c / 2 is on the second arrow near the bar's bottom, so the click scrolls one line
    // down.
    uitest::Press(v, QPoint(c / 2, 180 - c / 2));
    uitest::Release(v, QPoint(c / 2, 180 - c / 2));
    EXPECT_EQ(native->value(), 1);
    EXPECT_EQ(v->GetScrollInfo().pos, 1);
    // Setting the native value moves the skinned bar too, and the bar's page follows the native
    // page step.
    native->setValue(40);
    EXPECT_EQ(v->GetScrollInfo().pos, 40);
    EXPECT_EQ(v->GetScrollInfo().page, native->pageStep());
    uitest::SaveShot(&panel, QStringLiteral("scrollbars_%1").arg(uitest::SkinName(GetParam())));

    // Afterwards the frame stands at (4, 4) at 200 × 160, and the list inside is 2 pixels shorter
    // because of the border.
    MoveSkinScrollBars(list, 0, -20, 4, 4);
    EXPECT_EQ(frame->geometry(), QRect(4, 4, 200, 160));
    EXPECT_EQ(list->height(), 158);

    // Destroying the view removes its frame.
    QPointer<CSkinScrollFrame> alive(frame);
    delete list;
    // The frame is freed by a deferred delete, so the posted events must run before the QPointer
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// For a right-to-left view, the vertical bar goes to the left and the corner square to the bottom
// left. The horizontal bar is mirrored against the view's scroll position.
TEST_P(ScrollFrame, LeftScrollBarOfARightToLeftView)
{
    QWidget panel;
    panel.resize(220, 200);
    auto* text = new QPlainTextEdit(&panel);
    text->setGeometry(10, 10, 200, 180);
    text->setFrameShape(QFrame::NoFrame);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setLayoutDirection(Qt::RightToLeft);
    for (int i = 0; i < 100; ++i)
        text->appendPlainText(QStringLiteral("参会成员 %1 号，一个很长的名字，长到要横向滚动才看得完").arg(i + 1));
    panel.show();
    const QImage bitmap = LoadSkinBitmap(133);
    ASSERT_FALSE(bitmap.isNull());
    // A corner cell of its own colour, so the square at the left (row 1) shows in pixels.
    QImage cells = bitmap.convertToFormat(QImage::Format_ARGB32);
    const int c = cells.width() / 9;
    QPainter(&cells).fillRect(QRect(8 * c, c, c, c), QColor(255, 0, 255));
    CSkinScrollFrame* frame = AttachSkinScrollBars(text, cells);
    QCoreApplication::processEvents();
    frame->SyncFromView();
    ASSERT_TRUE(frame->LeftScrollBar());
    CSkinScrollBar* v = frame->VerticalBar();
    CSkinScrollBar* h = frame->HorizontalBar();
    ASSERT_TRUE(v->isVisibleTo(frame));
    ASSERT_TRUE(h->isVisibleTo(frame));
    // With no frame border, the bar fills the left column down to the horizontal bar. The clip
    // window and the horizontal bar take the remaining width of 200 − c.
    EXPECT_EQ(v->geometry(), QRect(0, 0, c, 180 - c));
    EXPECT_EQ(frame->ClipWindow()->geometry(), QRect(c, 0, 200 - c, 180 - c));
    EXPECT_EQ(h->geometry(), QRect(c, 180 - c, 200 - c, c));
    EXPECT_EQ(text->geometry(), QRect(0, 0, 200 - c, 180 - c));
    EXPECT_EQ(frame->Corner(), 1);
    const QImage shot = uitest::Grab(frame);
    // The bottom-left square shows the magenta corner cell; the bottom-right one does not.
    EXPECT_EQ(shot.pixelColor(c / 2, 180 - c / 2), QColor(255, 0, 255));
    EXPECT_NE(shot.pixelColor(200 - c / 2, 180 - c / 2), QColor(255, 0, 255));
    // The horizontal bar runs mirrored: at the start of the lines the thumb is at the right,
    // and the left arrow scrolls towards their ends.
    QScrollBar* native = text->horizontalScrollBar();
    ASSERT_GT(native->maximum(), 0);
    native->setValue(0);
    // In mirrored form, native value 0, the start of the lines, shows as the skinned bar's
    // maximum. The thumb then touches the right end, leaving no track after it.
    EXPECT_EQ(h->GetScrollInfo().pos, native->maximum());
    EXPECT_EQ(h->GetPartRect(CSkinScrollBar::PartTrackAfter).width(), 0);
    // The left arrow at (c / 2, c / 2) raises the native value by one step, while the skinned
    // position drops by the same step.
    uitest::Press(h, QPoint(c / 2, c / 2));
    uitest::Release(h, QPoint(c / 2, c / 2));
    EXPECT_EQ(native->value(), native->singleStep());
    EXPECT_EQ(h->GetScrollInfo().pos, native->maximum() - native->singleStep());
    // The unmodified skin bitmap is put back before the screenshot.
    SetSkinScrollBitmap(text, bitmap);
    uitest::SaveShot(&panel, QStringLiteral("scrollbars_left_%1").arg(uitest::SkinName(GetParam())));

    // Back to left-to-right: the bar and the corner move to the right.
    text->setLayoutDirection(Qt::LeftToRight);
    EXPECT_FALSE(frame->LeftScrollBar());
    EXPECT_EQ(v->geometry(), QRect(200 - c, 0, c, 180 - c));
    EXPECT_EQ(frame->ClipWindow()->geometry(), QRect(0, 0, 200 - c, 180 - c));
    EXPECT_EQ(frame->Corner(), 2);
    EXPECT_EQ(h->GetScrollInfo().pos, native->value());
}

// Detaching puts the list back under its old parent at its old geometry and clears the frame
// lookup. It also leaves the list with the as-needed scroll bar policy and a visible frame shape.
TEST_P(ScrollFrame, DetachGivesTheViewBack)
{
    QWidget panel;
    auto* list = new QListWidget(&panel);
    list->setGeometry(5, 6, 100, 80);
    CSkinScrollFrame* frame = AttachSkinScrollBars(list, LoadSkinBitmap(133));
    ASSERT_NE(frame, nullptr);
    DetachSkinScrollBars(list);
    EXPECT_EQ(list->parentWidget(), &panel);
    EXPECT_EQ(list->geometry(), QRect(5, 6, 100, 80));
    EXPECT_EQ(GetSkinScrollFrame(list), nullptr);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_NE(list->frameShape(), QFrame::NoFrame);
}

// Runs the frame tests with skin index 0 and with skin index 1.
INSTANTIATE_TEST_SUITE_P(BothSkins, ScrollFrame, ::testing::Values(0, 1));

}  // namespace
