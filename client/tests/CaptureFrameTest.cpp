// The presenter's capture frame on its own (no session, no servers): the hole cut out of
// the main window and its outline, the capture areas that are ignored, hiding the frame,
// and which programs on the desktop are pulled into the frame.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "client/panels/CaptureOutline.h"
#include "client/panels/DlgScreenShare.h"
#include "client/tests/LoginTestEnv.h"

namespace {

// Builds a RECT whose right and bottom lie one past the area, as the tests use it: Rect(205, 81,
// 605, 381) matches the fixture's hole of 400 x 300 at (205, 81).
RECT Rect(LONG left, LONG top, LONG right, LONG bottom)
{
    RECT r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}

// A desktop of made-up windows: what the frame asks and where it put them.
class FakeDesktop final : public IDesktopWindows {
public:
    // One record for each Place call, kept in call order.
    struct Placed {
        DesktopWindowId window;
        QRect area;
    };
    // Holds references to the fixture's containers, so a test can change windows and foreground
    // and read placed while the frame owns this object.
    FakeDesktop(std::map<DesktopWindowId, DesktopWindowInfo>& windows, DesktopWindowId& foreground,
                std::vector<Placed>& placed)
        : m_windows(windows), m_foreground(foreground), m_placed(placed)
    {}
    // A window rect of exactly 1024 x 768 is what the pull-in test treats as screen-sized.
    QSize ScreenSize() override { return QSize(1024, 768); }
    DesktopWindowId Foreground() override { return m_foreground; }
    // An id missing from the map reports failure, which is how a test makes a window vanish: it
    // erases the entry.
    bool Describe(DesktopWindowId window, DesktopWindowInfo& out) override
    {
        const auto it = m_windows.find(window);
        if (it == m_windows.end())
            return false;
        out = it->second;
        return true;
    }
    // Besides recording the call, marks the window as restored at its new place; a second
    // PlaceStep then finds nothing maximised to pull in.
    void Place(DesktopWindowId window, const QRect& area) override
    {
        m_placed.push_back({window, area});
        DesktopWindowInfo& info = m_windows[window];
        info.maximised = false;
        info.rect = area;
    }

private:
    std::map<DesktopWindowId, DesktopWindowInfo>& m_windows;
    DesktopWindowId& m_foreground;
    std::vector<Placed>& m_placed;
};

class CaptureFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        main.setGeometry(40, 30, 800, 600);
        // The frame is a child of main, so main's destruction deletes it.
        frame = new CDlgScreenShare(&main);
        frame->SetMainWindow(&main);
        frame->setGeometry(hole);
        frame->SetDesktopWindows(std::make_unique<FakeDesktop>(windows, foreground, placed));
        main.show();
        QCoreApplication::processEvents();
    }
    // Ends tracking so that each test begins with main unmasked.
    void TearDown() override { frame->ShowCaptureFrame(FALSE); }

    // Whether the main window shows at a point of its client area.
    bool Shows(QPoint p) const { return main.mask().isEmpty() || main.mask().contains(p); }

    // Declared before main so that the application exists before any widget is constructed;
    // members are built in declaration order.
    struct App {
        App() { logintest::EnsureApp(); }
    } app;  // before any widget
    QWidget main;
    CDlgScreenShare* frame = nullptr;
    // The hole is given in main's client coordinates and matches Rect(205, 81, 605, 381).
    const QRect hole{205, 81, 400, 300};
    std::map<DesktopWindowId, DesktopWindowInfo> windows;
    DesktopWindowId foreground = 0;
    std::vector<FakeDesktop::Placed> placed;
};

TEST_F(CaptureFrame, TheHoleIsCutWhereTheAreaIsAndOutlinedInRed)
{
    const RECT area = Rect(205, 81, 605, 381);
    frame->SetCaptureRect(&area);
    frame->ShowCaptureFrame(TRUE);
    EXPECT_TRUE(frame->IsTracking());
    EXPECT_EQ(frame->HoleRect(), hole);
    for (QPoint inside : {hole.topLeft(), hole.bottomRight(), hole.center()})
        EXPECT_FALSE(Shows(inside));
    for (QPoint outside :
         {hole.topLeft() - QPoint(1, 1), hole.bottomRight() + QPoint(1, 1), QPoint(0, 0), QPoint(799, 599)})
        EXPECT_TRUE(Shows(outside));
    // The outline lies on the two pixels around the hole, in red.
    CCaptureOutline* outline = frame->Outline();
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->isVisible());
    // Two pixels on each side give an outline of 404 x 304; its pixel (2, 2) is the first pixel of
    // the hole and lies outside its mask.
    EXPECT_EQ(outline->geometry(), hole.adjusted(-2, -2, 2, 2));
    const QImage drawn = outline->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(1, drawn.height() / 2), QColor(Qt::red));
    EXPECT_FALSE(outline->mask().contains(QPoint(2, 2)));

    // Twice in a row is the same as once.
    const QRegion once = main.mask();
    frame->ShowCaptureFrame(TRUE);
    EXPECT_EQ(main.mask(), once);
    EXPECT_TRUE(frame->IsTracking());

    frame->ShowCaptureFrame(FALSE);
    EXPECT_FALSE(frame->IsTracking());
    EXPECT_TRUE(main.mask().isEmpty());
    EXPECT_FALSE(outline->isVisible());
}

TEST_F(CaptureFrame, AreasWithoutAPositiveEdgeOrSizeLeaveTheHole)
{
    const RECT first = Rect(205, 81, 605, 381);
    frame->SetCaptureRect(&first);
    struct Case {
        const char* name;
        RECT area;
    };
    // Each case has a right or bottom edge that is not positive, or a zero or negative width or
    // height; none of them moves the hole from the first area.
    const Case cases[] = {
        {"zero right", Rect(-50, 10, 0, 200)},
        {"negative bottom", Rect(10, -90, 200, -5)},
        {"empty", Rect(100, 100, 100, 300)},
        {"upside down", Rect(300, 300, 200, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->SetCaptureRect(&c.area);
        EXPECT_EQ(frame->HoleRect(), hole);
    }
    frame->SetCaptureRect(nullptr);
    EXPECT_EQ(frame->HoleRect(), hole);
}

TEST_F(CaptureFrame, HidingTheFrameKeepsTheWindowButShowsNothingAndRestoringUndoesTheHole)
{
    const RECT area = Rect(205, 81, 605, 381);
    frame->SetCaptureRect(&area);
    frame->ShowCaptureFrame(TRUE);
    // Hidden, the frame's mask lies wholly outside its own rect, so nothing is painted while the
    // geometry stays put.
    frame->HideFrame(TRUE);
    EXPECT_FALSE(frame->mask().isEmpty());
    EXPECT_FALSE(frame->mask().intersects(frame->rect()));
    EXPECT_EQ(frame->geometry(), hole);

    frame->HideFrame(FALSE);
    EXPECT_TRUE(frame->mask().isEmpty());
    EXPECT_FALSE(frame->IsTracking());
    EXPECT_TRUE(main.mask().isEmpty());
}

// Which foreground window is pulled into the frame, and that it is restored and placed
// onto the area sent.
TEST_F(CaptureFrame, OnlyAMaximisedOrScreenSizedProgramIsPulledIn)
{
    const RECT area = Rect(205, 81, 605, 381);
    frame->SetCaptureRect(&area);
    frame->ShowCaptureFrame(TRUE);
    const QRect sent = frame->SendRect();
    // The area sent is the hole in global coordinates, at main.mapToGlobal(205, 81) with size 400
    // x 300.
    ASSERT_EQ(sent, QRect(main.mapToGlobal(hole.topLeft()), hole.size()));

    const auto window = [](const char* title, bool maximised, QRect rect = QRect(10, 10, 300, 200)) {
        DesktopWindowInfo info;
        info.title = title;
        info.visible = true;
        info.maximised = maximised;
        info.rect = rect;
        return info;
    };
    struct Case {
        const char* name;
        DesktopWindowInfo info;
        bool pulled;
    };
    DesktopWindowInfo minimised = window("editor", true), hidden = window("editor", true),
                      desktopType = window("Desktop", false, QRect(0, 0, 1024, 768));
    minimised.minimised = true;
    hidden.visible = false;
    desktopType.desktop = true;
    const Case cases[] = {
        {"maximised editor", window("notes - editor", true), true},
        {"screen-sized window", window("player", false, QRect(0, 0, 1024, 768)), true},
        {"normal window", window("editor", false), false},
        {"the desktop", window("Program Manager", true), false},
        {"the desktop in capitals", window("PROGRAM MANAGER", false, QRect(0, 0, 1024, 768)), false},
        {"no title", window("", true), false},
        {"minimised", minimised, false},
        {"not visible", hidden, false},
        {"desktop background", desktopType, false},
    };
    // Each case gets a new id from 101 upward, so no window tracked by an earlier case is reused.
    DesktopWindowId id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        windows[id] = c.info;
        foreground = id;
        placed.clear();
        frame->PlaceStep();
        if (c.pulled) {
            ASSERT_EQ(placed.size(), 1u);
            EXPECT_EQ(placed[0].window, id);
            EXPECT_EQ(placed[0].area, sent);
            EXPECT_EQ(frame->TrackedWindow(), id);
            // Placed once; it is no longer maximised and stays where it is.
            frame->PlaceStep();
            EXPECT_EQ(placed.size(), 1u);
        } else {
            EXPECT_TRUE(placed.empty());
        }
    }

    // The main window itself is never pulled.
    const auto self = static_cast<DesktopWindowId>(main.winId());
    windows[self] = window("Quvelan", true);
    foreground = self;
    placed.clear();
    frame->PlaceStep();
    EXPECT_TRUE(placed.empty());
}

TEST_F(CaptureFrame, APulledProgramFollowsTheFrameWhenItMoves)
{
    const RECT area = Rect(205, 81, 605, 381);
    frame->SetCaptureRect(&area);
    frame->ShowCaptureFrame(TRUE);
    DesktopWindowInfo editor;
    editor.title = "editor";
    editor.visible = true;
    editor.maximised = true;
    editor.rect = QRect(0, 0, 1024, 740);
    windows[7] = editor;
    foreground = 7;
    frame->PlaceStep();
    ASSERT_EQ(frame->TrackedWindow(), 7u);
    // Nothing new in the foreground, so later placements can only concern the tracked window.
    foreground = 0;

    // The layout moves the frame: the area sent follows at once, the program at the next
    // placing step.
    frame->setGeometry(hole.translated(0, 40).adjusted(0, 0, 0, -40));
    const RECT moved = Rect(205, 121, 605, 381);
    frame->SetCaptureRect(&moved);
    frame->ShowCaptureFrame(TRUE);
    const QRect sent = frame->SendRect();
    EXPECT_EQ(sent, QRect(main.mapToGlobal(QPoint(205, 121)), QSize(400, 260)));
    placed.clear();
    frame->PlaceStep();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].area, sent);
    frame->PlaceStep();
    EXPECT_EQ(placed.size(), 1u);

    // A program that has gone is forgotten.
    windows.erase(7);
    frame->SetCaptureRect(nullptr);
    frame->PlaceStep();
    EXPECT_EQ(frame->TrackedWindow(), 0u);
}

}  // namespace
