// Skinned scroll bars: geometry, auto-repeat, dragging, and the frame around a view.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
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

QImage Cells(int c)
{
    QImage img(9 * c, 3 * c, QImage::Format_ARGB32);
    img.fill(Qt::gray);
    return img;
}

struct Request {
    UINT message;
    int code;
    int pos;
    std::uint32_t at;
};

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
            info.mask = SIF_POS;
            m_bar->SetScrollInfo(info, true);
        });
    }
    void TearDown() override
    {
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
    EXPECT_EQ(m_bar->HitTest(QPoint(5, 16 + 76)), CSkinScrollBar::PartThumb);
    EXPECT_EQ(m_bar->HitTest(QPoint(5, 16 + 92)), CSkinScrollBar::PartTrackAfter);
    EXPECT_EQ(m_bar->HitTest(QPoint(5, 184)), CSkinScrollBar::PartSecondArrow);
    EXPECT_EQ(m_bar->HitTest(QPoint(5, -1)), CSkinScrollBar::PartNone);
    EXPECT_EQ(m_bar->HitTest(QPoint(5, 200)), CSkinScrollBar::PartNone);

    // A small page still gets a 6-pixel thumb; a track of 5 pixels or less none.
    SetInfo(0, 9999, 1, 0);
    EXPECT_EQ(m_bar->ThumbSize(false), 6);
    m_bar->resize(16, 37);
    EXPECT_EQ(m_bar->TrackLength(), 5);
    EXPECT_EQ(m_bar->ThumbSize(false), 0);
    // No track at all: the arrows share the length.
    m_bar->resize(16, 20);
    EXPECT_EQ(m_bar->ArrowSize(), 10);
    // Page as large as the range: no thumb, and no division by zero.
    m_bar->resize(16, 200);
    SetInfo(0, 9, 10, 0);
    EXPECT_EQ(m_bar->ThumbSize(true), 0);
    EXPECT_EQ(m_bar->ThumbOffset(), (168 - m_bar->ThumbSize(false)) / 2);
}

TEST_F(ScrollBar, HoldingTheSecondArrowRepeatsAfterHalfASecond)
{
    SetInfo(0, 99, 10, 85);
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
    EXPECT_EQ(m_requests.size(), 14u);  // 85 -> 99
    EXPECT_EQ(m_bar->GetScrollInfo().pos, 99);
    EXPECT_FALSE(m_bar->Timers()->IsRunning(100));
    uitest::Release(m_bar.get(), QPoint(8, 190));
    EXPECT_EQ(m_bar->PressedPart(), -1);
}

TEST_F(ScrollBar, RepeatPausesWhileThePointerIsOutsideThePressedPart)
{
    SetInfo(0, 99, 10, 0);
    uitest::Press(m_bar.get(), QPoint(8, 150));  // track after the thumb
    EXPECT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].code, SB_PAGEDOWN);
    uitest::Move(m_bar.get(), QPoint(40, 150), true);  // outside
    CTimerSet::AdvanceManual(1000);
    EXPECT_EQ(m_requests.size(), 1u);
    uitest::Move(m_bar.get(), QPoint(8, 190), true);  // back, but on another part
    uitest::Move(m_bar.get(), QPoint(8, 150), true);
    CTimerSet::AdvanceManual(100);
    EXPECT_EQ(m_requests.size(), 2u);
    uitest::Release(m_bar.get(), QPoint(8, 150));
    CTimerSet::AdvanceManual(1000);
    EXPECT_EQ(m_requests.size(), 2u);
}

TEST_F(ScrollBar, DraggingSendsTrackOnlyOnChangeAndPositionAtRelease)
{
    SetInfo(0, 99, 10, 0);
    uitest::Press(m_bar.get(), QPoint(8, 20));  // on the thumb
    EXPECT_TRUE(m_bar->IsDragging());
    m_requests.clear();
    uitest::Move(m_bar.get(), QPoint(8, 21), true);  // 90 * 1 / 152 = 0: no change
    EXPECT_TRUE(m_requests.empty());
    uitest::Move(m_bar.get(), QPoint(8, 96), true);  // 90 * 76 / 152 = 45
    uitest::Move(m_bar.get(), QPoint(8, 96), true);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].code, SB_THUMBTRACK);
    EXPECT_EQ(m_requests[0].pos, 45);
    EXPECT_EQ(m_bar->GetScrollInfo().trackPos, 45);
    uitest::Move(m_bar.get(), QPoint(8, 1000), true);  // clamped to max - page + 1
    EXPECT_EQ(m_requests.back().pos, 90);
    uitest::Release(m_bar.get(), QPoint(8, 1000));
    EXPECT_EQ(m_requests.back().code, SB_THUMBPOSITION);
    EXPECT_EQ(m_requests.back().pos, 90);
    EXPECT_EQ(m_requests.size(), 3u);
    EXPECT_FALSE(m_bar->IsDragging());
    EXPECT_EQ(m_bar->GetScrollInfo().trackPos, -1);
}

TEST_F(ScrollBar, HoverFollowsThePointer)
{
    uitest::Move(m_bar.get(), QPoint(8, 5), false);
    EXPECT_EQ(m_bar->HoverPart(), CSkinScrollBar::PartFirstArrow);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_bar.get(), &leave);
    EXPECT_EQ(m_bar->HoverPart(), -1);
}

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
    CSkinScrollFrame* frame = AttachSkinScrollBars(list, bitmap);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(AttachSkinScrollBars(list, bitmap), frame);  // the same frame again
    EXPECT_EQ(frame->geometry(), QRect(10, 10, 200, 180));
    EXPECT_EQ(list->parentWidget(), frame->ClipWindow());
    QCoreApplication::processEvents();
    frame->SyncFromView();
    const int c = bitmap.width() / 9;
    EXPECT_EQ(frame->CellSize(), c);
    // The list's border now runs around list and bar.
    EXPECT_EQ(frame->BorderWidth(), 1);
    EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
    CSkinScrollBar* v = frame->VerticalBar();
    EXPECT_TRUE(v->isVisibleTo(frame));
    EXPECT_EQ(v->geometry(), QRect(199 - c, 1, c, 178));
    EXPECT_EQ(list->geometry().width(), 198 - c);
    EXPECT_EQ(uitest::Grab(frame).pixelColor(0, 50), ToQColor(g_SkinInfo.crLine));

    // The skinned bar scrolls the view, and the view's scrolling moves the bar.
    QScrollBar* native = list->verticalScrollBar();
    uitest::Press(v, QPoint(c / 2, 180 - c / 2));
    uitest::Release(v, QPoint(c / 2, 180 - c / 2));
    EXPECT_EQ(native->value(), 1);
    EXPECT_EQ(v->GetScrollInfo().pos, 1);
    native->setValue(40);
    EXPECT_EQ(v->GetScrollInfo().pos, 40);
    EXPECT_EQ(v->GetScrollInfo().page, native->pageStep());
    uitest::SaveShot(&panel, QStringLiteral("scrollbars_%1").arg(uitest::SkinName(GetParam())));

    MoveSkinScrollBars(list, 0, -20, 4, 4);
    EXPECT_EQ(frame->geometry(), QRect(4, 4, 200, 160));
    EXPECT_EQ(list->height(), 158);

    // Destroying the view removes its frame.
    QPointer<CSkinScrollFrame> alive(frame);
    delete list;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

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

INSTANTIATE_TEST_SUITE_P(BothSkins, ScrollFrame, ::testing::Values(0, 1));

}  // namespace
