// The canvas windows: a rectangle, a free-hand stroke and Chinese text drawn with the
// mouse and the in-place editor on one canvas reach a second canvas through their
// operations and paint the same there; scrolling and the live pointer follow; nothing
// leaves a canvas without the right to draw; background pictures; and the canvas manager's
// bookkeeping. With QUVELAN_SHOT_DIR set the canvases are saved as pictures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <cstdlib>
#include <fstream>

#include "common/LangText.h"
#include "common/testing/WaitUntil.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/SkinScrollFrame.h"
#include "platform/TextCodec.h"
#include "platform/tests/TempDir.h"
#include "whiteboard/IWBPageRequest.h"
#include "whiteboard/IconObj.h"
#include "whiteboard/PencilObj.h"
#include "whiteboard/WBCanvasOps.h"
#include "whiteboard/ui/WBModule.h"
#include "whiteboard/ui/WBTextEdit.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/WBViewManView.h"
#include "whiteboard/ui/tests/CanvasBoards.h"

namespace {

bool PumpUntil(const std::function<bool()>& done)
{
    // Pending events are processed on each poll so timers and posted events run; the result is
    // what WaitUntil returns.
    return qv::test::WaitUntil([&] {
        QApplication::processEvents();
        return done();
    });
}

void SaveShot(const QImage& image, const char* name)
{
    // Saves only when the variable is set, as <dir>/<name>.png.
    if (const char* dir = std::getenv("QUVELAN_SHOT_DIR"))
        image.save(QString("%1/%2.png").arg(dir, name));
}

void Mouse(CWBView* view, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // QAbstractScrollArea hands viewport mouse events to the canvas's own handlers.
    QWidget* target = view->viewport();
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, mods);
    QApplication::sendEvent(target, &event);
}

void Drag(CWBView* view, const std::vector<QPoint>& path)
{
    // Press and release name the left button as the one that changed; moves name none but report
    // it held, as real input does.
    Mouse(view, QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton);
    for (std::size_t i = 1; i < path.size(); ++i)
        Mouse(view, QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
}

void Click(CWBView* view, QPoint at)
{
    // A one-point path: press and release at the same place with no move between.
    Drag(view, {at});
}

// The smallest rectangle holding every pixel that is not white.
QRect InkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is masked off, so only the colour channels are compared with white.
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

using wbtest::Board;
using wbtest::TwoCanvases;

// A draws a rectangle, a free-hand stroke and a text; the peer hook applies each operation on B as
// it is sent, and both pages must hold the same objects and render the same ink.
TEST(CanvasView, DrawnObjectsLookTheSameOnTheReceivingCanvas)
{
    TwoCanvases two;
    ASSERT_NE(two.viewA, nullptr);
    ASSERT_NE(two.viewB, nullptr);
    // Settings change after the canvases exist; each drag below relies on the canvas using the
    // values current at that moment.
    two.a.settings.penWidth = 3;

    two.a.Tool(WB_TOOL_RECT);
    // The rectangle's box runs from the press at 60,60 to the release at 260,180.
    Drag(two.viewA, {{60, 60}, {120, 100}, {260, 180}});
    two.a.settings.color = 0x00A000;
    two.a.Tool(WB_TOOL_FREEHAND);
    Drag(two.viewA, {{300, 80}, {320, 120}, {350, 150}, {390, 140}, {430, 200}, {470, 260}, {520, 240}});
    two.a.settings.color = 0x000000;
    two.a.Tool(WB_TOOL_TEXT);
    Click(two.viewA, {100, 320});
    CWBTextEdit* editor = two.viewA->TextEditor();
    ASSERT_NE(editor, nullptr);
    // At zoom 100 with no scroll, the editor's top-left is the click point itself.
    EXPECT_EQ(editor->geometry().topLeft(), QPoint(100, 320));
    // A committed input-method string types the Chinese text as an input method delivers it.
    QInputMethodEvent typed;
    typed.setCommitString(QString::fromUtf8("你好，白板"));
    QApplication::sendEvent(editor, &typed);
    EXPECT_GT(editor->width(), 50);
    two.a.Tool(WB_TOOL_SELECT);  // finishes the text box
    EXPECT_EQ(two.viewA->TextEditor(), nullptr);

    // One add operation each for the rectangle, the stroke and the text.
    ASSERT_EQ(two.a.sent.size(), 3u);
    for (const auto& op : two.a.sent)
        EXPECT_EQ(op[0], CWBCanvasOps::kAdd);
    const auto& objectsA = two.viewA->Document().GetPage(0)->Objects();
    const auto& objectsB = two.viewB->Document().GetPage(0)->Objects();
    ASSERT_EQ(objectsA.size(), 3u);
    ASSERT_EQ(objectsB.size(), 3u);
    // The text object comes third, after the two shapes, and carries the string unchanged.
    EXPECT_EQ(objectsB[2]->GetText(), "你好，白板");
    for (std::size_t i = 0; i < 3; ++i) {
        WBRect ra, rb;
        ASSERT_TRUE(objectsA[i]->GetBounds(&ra));
        ASSERT_TRUE(objectsB[i]->GetBounds(&rb));
        EXPECT_EQ(ra, rb) << i;
        EXPECT_EQ(objectsA[i]->GetType(), objectsB[i]->GetType());
    }

    const QImage imageA = two.viewA->RenderPage();
    const QImage imageB = two.viewB->RenderPage();
    const QRect inkA = InkBounds(imageA);
    EXPECT_FALSE(inkA.isEmpty());
    EXPECT_EQ(inkA, InkBounds(imageB));
    // The ink must reach the rectangle's left edge at x 60 and the stroke's last point at x 520.
    EXPECT_LE(inkA.left(), 61);
    EXPECT_GE(inkA.right(), 519);
    EXPECT_GE(inkA.bottom(), 330);  // the text below the shapes
    // The text itself is drawn: ink inside its box on both.
    const QRect textBox(100, 320, 80, 20);
    // An 80 by 20 box at the click point must hold ink on the receiving canvas.
    EXPECT_FALSE(InkBounds(imageB.copy(textBox)).isEmpty());
    SaveShot(imageA, "wb_canvas_drawn");
    SaveShot(imageB, "wb_canvas_received");
}

std::vector<CDlgMessageBox*> MessageBoxes()
{
    // Only top-level message boxes whose Result() is still 0 are collected.
    std::vector<CDlgMessageBox*> boxes;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<CDlgMessageBox*>(window); box && box->Result() == 0)
            boxes.push_back(box);
    return boxes;
}

// A free-hand stroke ends by itself past 450 points, says so once in the suite's message
// box, and goes to the other member as it stands; the pen then draws a new stroke.
TEST(CanvasView, AStrokeTooLongEndsWithOneMessageBox)
{
    TwoCanvases two;
    InstallStrokeNotice();
    two.a.Tool(WB_TOOL_FREEHAND);
    std::vector<QPoint> path;  // up and down in columns, 10 pixels a step: every point is kept
    for (int i = 0; i < 520; ++i) {
        const int column = i / 50, row = i % 50;
        // Example: i 49 is column 0, row 49, at 20,510; i 50 starts column 1 at 32,510 and climbs
        // back, so neighbouring points lie 10 or 12 pixels apart.
        path.emplace_back(20 + column * 12, 20 + (column % 2 ? 49 - row : row) * 10);
    }
    Drag(two.viewA, path);
    // A second, short stroke far to the right checks that the pen starts afresh after the forced
    // end.
    Drag(two.viewA, {{600, 100}, {640, 140}, {680, 100}});

    const std::vector<CDlgMessageBox*> boxes = MessageBoxes();
    // The rest of the long drag after the stroke ended raises no second box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->TitleText()->text(), "System Tip");
    EXPECT_EQ(boxes[0]->MessageText()->text(), "You are draw too long");
    EXPECT_EQ(boxes[0]->parentWidget(), nullptr);
    // Only the ended stroke and the short one are sent; the remainder of the long drag sends
    // nothing.
    ASSERT_EQ(two.a.sent.size(), 2u);
    const auto& objects = two.viewB->Document().GetPage(0)->Objects();
    ASSERT_EQ(objects.size(), 2u);
    // The ended stroke holds one point more than kMaxPoints.
    EXPECT_EQ(objects[0]->Points().size(), CPencilObj::kMaxPoints + 1);
    EXPECT_EQ(objects[1]->Points().size(), 3u);

    boxes[0]->OkButton()->click();
    // Runs the deferred deletions, so the box closed by OK is gone from the top-level list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(MessageBoxes().empty());
    // The notice is removed again, so later tests run without it.
    CPencilObj::SetTooLongNotice(nullptr);
}

// A filled ellipse and a round rectangle are drawn on A; a click in the ellipse's middle selects
// it alone, and B is then shown at half size.
TEST(CanvasView, SelectionHandlesAndZoomedCanvasShot)
{
    TwoCanvases two;
    two.a.Tool(WB_TOOL_ELLIPSEFILL);
    two.a.settings.fillStyle = 3;
    two.a.settings.color = 0xC04000;
    Drag(two.viewA, {{100, 100}, {300, 250}});
    two.a.settings.fillStyle = 0;
    two.a.settings.lineStyle = 1;
    two.a.settings.penWidth = 1;
    two.a.Tool(WB_TOOL_ROUNDRECT);
    Drag(two.viewA, {{350, 100}, {600, 300}});
    two.a.Tool(WB_TOOL_SELECT);
    // 200,175 is the middle of the ellipse's box from 100,100 to 300,250.
    Click(two.viewA, {200, 175});
    ASSERT_EQ(two.viewA->Model().Selection().size(), 1u);
    SaveShot(two.viewA->RenderPage(), "wb_canvas_selected");

    two.b.settings.zoomNumerator = 50;
    // Only B's settings change; A keeps its zoom.
    two.b.manager->ApplyZoomAll();
    EXPECT_EQ(two.viewB->Model().ZoomNumerator(), 50);
    const QImage half = two.viewB->RenderPage();
    // The copy starts at B's horizontal page offset, so x in it is a page x at half size; 525 is
    // half the 1050 page width. The round rectangle reaches x 600 on the page, about 300 at half,
    // so ink must end by 310.
    const QRect ink = InkBounds(half.copy(QRect(QPoint(two.viewB->Model().Offsets().x, 0), QSize(525, 600))));
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.right(), 310);  // everything at half its size
    SaveShot(half, "wb_canvas_half");
}

TEST(CanvasView, WithoutTheRightToDrawNothingIsSent)
{
    TwoCanvases two;
    // Drawing is turned off before any tool is picked.
    two.a.manager->SetDrawEnabledAll(0);
    // Walks every tool value from WB_TOOL_NONE to WB_TOOL_FREEHAND, each with a drag and a click.
    for (int tool = WB_TOOL_NONE; tool <= WB_TOOL_FREEHAND; ++tool) {
        two.a.Tool(tool);
        Drag(two.viewA, {{100, 100}, {150, 150}, {200, 200}});
        Click(two.viewA, {120, 120});
    }
    QApplication::processEvents();
    EXPECT_TRUE(two.a.sent.empty());
    // The text tool's click opened no editor either.
    EXPECT_EQ(two.viewA->TextEditor(), nullptr);
    EXPECT_TRUE(two.viewA->Document().GetPage(0)->Objects().empty());
    // With drawing back on, one line goes out, so the earlier silence came from the setting and
    // not from the drags.
    two.a.manager->SetDrawEnabledAll(1);
    two.a.Tool(WB_TOOL_LINE);
    Drag(two.viewA, {{100, 100}, {200, 200}});
    EXPECT_EQ(two.a.sent.size(), 1u);
}

void Key(QWidget* target, int key)
{
    // Sent to the given widget; the tests pass the canvas itself, which took the focus on the last
    // click.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

TEST(CanvasView, EscapeCancelsTheBoxBeingDraggedAndDeleteRemovesTheSelection)
{
    TwoCanvases two;
    two.a.Tool(WB_TOOL_RECT);
    Mouse(two.viewA, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    Mouse(two.viewA, QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton);
    // Escape arrives while the rectangle is still being dragged.
    Key(two.viewA, Qt::Key_Escape);
    Mouse(two.viewA, QEvent::MouseButtonRelease, {200, 200}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(two.viewA->Document().GetPage(0)->Objects().empty());
    EXPECT_TRUE(two.a.sent.empty());
    // No widget is left grabbing the mouse after the cancelled drag.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // The rectangle tool is still chosen, so this draws the box that gets deleted.
    Drag(two.viewA, {{100, 100}, {200, 200}});
    two.a.Tool(WB_TOOL_SELECT);
    // 150,100 lies on the rectangle's top edge.
    Click(two.viewA, {150, 100});
    Key(two.viewA, Qt::Key_Delete);
    EXPECT_TRUE(two.viewA->Document().GetPage(0)->Objects().empty());
    EXPECT_TRUE(two.viewB->Document().GetPage(0)->Objects().empty());
    ASSERT_EQ(two.a.sent.size(), 2u);
    // sent[0] is the rectangle's add and sent[1] its deletion, through which B loses the object
    // too.
    EXPECT_EQ(two.a.sent[1][0], CWBCanvasOps::kDelete);
}

// A canvas repaints from the page as it last drew it, drawing again only what changed. After
// every kind of change, by this member or another, with a paint between changes or none,
// it must show what drawing the whole page again shows.
TEST(CanvasView, ARepaintShowsWhatDrawingTheWholePageAgainShows)
{
    TwoCanvases two;
    two.a.settings.penWidth = 4;
    auto stroke = [&](int x, int y) {
        two.a.Tool(WB_TOOL_FREEHAND);
        Drag(two.viewA, {{x, y}, {x + 30, y + 40}, {x + 70, y + 10}, {x + 120, y + 60}});
    };
    auto select = [&](QPoint at) {
        two.a.Tool(WB_TOOL_SELECT);
        Click(two.viewA, at);
    };
    auto text = [&](QPoint at, const char* utf8) {
        two.a.Tool(WB_TOOL_TEXT);
        Click(two.viewA, at);
        QInputMethodEvent typed;
        typed.setCommitString(QString::fromUtf8(utf8));
        QApplication::sendEvent(two.viewA->TextEditor(), &typed);
        two.a.Tool(WB_TOOL_SELECT);
    };
    // Builds a filled rectangle with the given id and box, for changes made as another member or
    // straight on the document.
    auto another = [](int id, WBRect box) {
        auto obj = CreateDrawObj(WB_OBJ_RECTFILL, id);
        const COLORREF color = 0x3080C0;
        obj->SetColor(&color);
        obj->SetBox(box);
        return obj;
    };
    // Applies an operation on both canvases as if another member had sent it; A's own sends reach
    // B only through the peer hook.
    auto remote = [&](const std::vector<BYTE>& op) {
        for (CWBView* view : {two.viewA, two.viewB})
            view->ProcessMovePage(op.data(), static_cast<int>(op.size()));
    };
    // Another member's move of the lowest object.
    auto moveFirst = [&](LONG dx, LONG dy) {
        // The lowest object is the first in the page's list; its id is read from A and the move
        // applied on both canvases.
        remote(CWBCanvasOps::BuildMove(0, dx, dy, {two.viewA->Document().GetPage(0)->Objects().front()->GetId()}));
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } kChanges[] = {
        {"shapes and a text drawn",
         [&] {
             two.a.Tool(WB_TOOL_ELLIPSEFILL);
             Drag(two.viewA, {{80, 80}, {260, 220}});
             text({420, 60}, "白板 board");
             two.a.Tool(WB_TOOL_ARROW);
             Drag(two.viewA, {{300, 300}, {310, 305}});
         }},
        // The arrow's head reaches far past its two points, under this box.
        {"a box put over an arrow's head",
         [&] {
             remote(CWBCanvasOps::BuildAddObject(0, *another(900010, {226, 266, 238, 280})));
         }},
        {"and taken away", [&] { remote(CWBCanvasOps::BuildDelete(0, {900010})); }},
        {"the arrow taken away",
         [&] {
             // Finds the first arrow on A's page and deletes it by id on both canvases.
             for (const auto& obj : two.viewA->Document().GetPage(0)->Objects()) {
                 if (obj->GetType() == WB_OBJ_ARROW) {
                     remote(CWBCanvasOps::BuildDelete(0, {obj->GetId()}));
                     break;
                 }
             }
         }},
        {"a stroke over them", [&] { stroke(100, 120); }},
        {"a box being drawn",
         [&] {
             two.a.Tool(WB_TOOL_RECT);
             // Press and move without release, so the box is still being dragged when the pictures
             // are compared.
             Mouse(two.viewA, QEvent::MouseButtonPress, {200, 100}, Qt::LeftButton, Qt::LeftButton);
             Mouse(two.viewA, QEvent::MouseMove, {400, 300}, Qt::NoButton, Qt::LeftButton);
         }},
        {"and drawn back smaller",
         [&] {
             Mouse(two.viewA, QEvent::MouseMove, {250, 140}, Qt::NoButton, Qt::LeftButton);
         }},
        {"and finished",
         [&] {
             Mouse(two.viewA, QEvent::MouseButtonRelease, {250, 140}, Qt::LeftButton, Qt::NoButton);
         }},
        {"an object selected",
         [&] {
             select({170, 90});
         }},
        {"and dragged",
         [&] {
             Drag(two.viewA, {{170, 90}, {230, 140}, {330, 190}});
         }},
        {"a handle dragged",
         [&] {
             // The fifth of the selected object's points is mapped to window coordinates by
             // PaintedPoint and dragged 40 right and 30 down.
             const WBPoint corner = two.viewA->Model().Selection().front()->Points()[4];
             const WBPoint at = two.viewA->Model().PaintedPoint(corner);
             Drag(two.viewA, {{at.x, at.y}, {at.x + 40, at.y + 30}});
         }},
        {"the selection deleted", [&] { Key(two.viewA, Qt::Key_Delete); }},
        {"two strokes with no paint between",
         [&] {
             stroke(400, 200);
             stroke(420, 260);
         }},
        {"zoomed",
         [&] {
             two.a.Zoom(200);
             two.b.Zoom(150);
         }},
        {"scrolled",
         [&] {
             // Each canvas scrolls by itself, to different positions, so the two are checked
             // apart.
             two.viewA->SetScrollPosition(120, 90);
             two.viewB->SetScrollPosition(200, 40);
         }},
        {"a stroke, then a scroll before the paint",
         [&] {
             stroke(150, 300);
             two.viewA->SetScrollPosition(60, 150);
             two.viewB->SetScrollPosition(60, 150);
         }},
        {"a scroll, then a stroke before the paint",
         [&] {
             two.viewA->SetScrollPosition(30, 20);
             two.viewB->SetScrollPosition(300, 200);
             stroke(200, 350);
         }},
        {"an object moved, then a scroll before the paint",
         [&] {
             moveFirst(40, 30);
             two.viewA->SetScrollPosition(90, 60);
             two.viewB->SetScrollPosition(90, 60);
         }},
        {"a scroll, then an object moved before the paint",
         [&] {
             two.viewA->SetScrollPosition(10, 140);
             two.viewB->SetScrollPosition(150, 10);
             moveFirst(-60, 20);
         }},
        {"a rubber band",
         [&] {
             two.a.Tool(WB_TOOL_SELECT);
             Mouse(two.viewA, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
             Mouse(two.viewA, QEvent::MouseMove, {500, 400}, Qt::NoButton, Qt::LeftButton);
         }},
        {"which selects",
         [&] {
             Mouse(two.viewA, QEvent::MouseButtonRelease, {500, 400}, Qt::LeftButton, Qt::NoButton);
         }},
        {"all of it deleted", [&] { Key(two.viewA, Qt::Key_Delete); }},
        {"the board changed without a repaint asked for",
         [&] {
             for (CWBView* view : {two.viewA, two.viewB}) {
                 // Changed straight through the document, with no operation and no repaint asked
                 // for, on both canvases alike.
                 view->Document().AddObject(0, another(900001, {40, 40, 400, 300}));
                 view->Document().AddObject(0, another(900002, {300, 200, 500, 450}));
             }
         }},
        {"and an object under others removed so",
         [&] {
             for (CWBView* view : {two.viewA, two.viewB})
                 view->Document().RemoveObject(0, 900001);
         }},
        {"at the page's own size, and fitted to the window",
         [&] {
             two.a.Zoom(100);
             // Zoom 0 fits the page to B's window.
             two.b.Zoom(0);
         }},
        {"at half its size", [&] { two.b.Zoom(50); }},
        {"the pointer icon put on the page and put elsewhere",
         [&] {
             two.a.Tool(WB_TOOL_ICON);
             // The second click puts the icon elsewhere, so its first place must be cleared.
             Click(two.viewA, {300, 200});
             Click(two.viewA, {500, 420});
         }},
    };
    for (const auto& step : kChanges) {
        step.change();
        for (CWBView* view : {two.viewA, two.viewB}) {
            // The picture painted from what the canvas last drew must equal the one after
            // RepaintAll draws the whole page again; the comparison is pixel by pixel.
            const QImage repainted = view->RenderPage();
            view->RepaintAll();
            EXPECT_TRUE(repainted == view->RenderPage()) << step.what << " on " << view->GetTitle();
        }
    }
    EXPECT_GE(two.viewB->Document().GetPage(0)->Objects().size(), 3u);
}

// The pointer icon keeps its size on a shrunk page, reaching past its box: when another
// member moves it away, nothing of it stays behind.
TEST(CanvasView, APointerIconMovedOnAShrunkPageLeavesNothingBehind)
{
    Board board;
    // The zoom is set before the canvas exists, so the canvas opens at half size.
    board.Zoom(50);
    CWBView* view = board.NewLocal();
    ASSERT_NE(view, nullptr);
    const QImage blank = view->RenderPage();
    // Object id 77 is used for both the add and the delete.
    CIconObj icon(77);
    icon.Place(CIconObj::kPointerIconId, {400, 300});
    const auto put = CWBCanvasOps::BuildAddObject(0, icon);
    view->ProcessMovePage(put.data(), static_cast<int>(put.size()));
    EXPECT_FALSE(view->RenderPage() == blank);
    const auto gone = CWBCanvasOps::BuildDelete(0, {77});
    view->ProcessMovePage(gone.data(), static_cast<int>(gone.size()));
    // The picture must match the blank one pixel for pixel, so any trace of the icon left outside
    // its box fails.
    EXPECT_TRUE(view->RenderPage() == blank);
}

TEST(CanvasView, ScrollAndPointerFollowOnTheOtherCanvas)
{
    TwoCanvases two;
    QScrollBar* barA = two.viewA->verticalScrollBar();
    // The 1280-high page is taller than the 600-high window, so the bar can scroll.
    ASSERT_GT(barA->maximum(), 0);
    barA->setValue(300);
    emit barA->sliderReleased();  // the end of a user scroll sends at once
    ASSERT_FALSE(two.a.sent.empty());
    EXPECT_EQ(two.a.sent.back()[0], CWBCanvasOps::kScroll);
    // B's bar follows at once, because the peer hook applies the scroll operation on B.
    EXPECT_EQ(two.viewB->verticalScrollBar()->value(), 300);

    // A shares its pointer; its timer then sends the position.
    two.a.manager->SetPointerSyncAll(1);
    Mouse(two.viewA, QEvent::MouseMove, {400, 200}, Qt::NoButton, Qt::NoButton);
    // Waits for A's timer to send and B to show the marker.
    ASSERT_TRUE(PumpUntil([&] { return two.viewB->PointerMarker()->isVisible(); }));
    EXPECT_EQ(two.a.sent.back()[0], CWBCanvasOps::kPointer);
    // Both canvases are scrolled to 300, so window point 400,200 lands at the same place on B,
    // with the 12 by 12 marker centred on it.
    EXPECT_EQ(two.viewB->PointerMarker()->geometry(), QRect(400 - 6, 200 - 6, 12, 12));
    two.b.manager->SetPointerSyncAll(0);
    // Turning sync off hides the marker at once.
    EXPECT_FALSE(two.viewB->PointerMarker()->isVisible());
}

TEST(CanvasView, UserScrollIsSentOneSecondAfterTheLastStep)
{
    TwoCanvases two;
    QScrollBar* bar = two.viewA->verticalScrollBar();
    // Two steps with no slider release: nothing goes out at once, and the delayed send carries
    // only the last position.
    bar->setValue(100);
    bar->setValue(200);
    EXPECT_TRUE(two.a.sent.empty());
    ASSERT_TRUE(PumpUntil([&] { return !two.a.sent.empty(); }));
    // One scroll operation covers both steps.
    ASSERT_EQ(two.a.sent.size(), 1u);
    EXPECT_EQ(two.viewB->verticalScrollBar()->value(), 200);
}

TEST(CanvasView, BackgroundPictureGrowsThePageWhenItArrivesLarger)
{
    qv::test::TempDir dir;
    const std::string path = dir / "page.png";
    QImage small(400, 300, QImage::Format_RGB32);
    small.fill(QColor(200, 220, 255));
    ASSERT_TRUE(small.save(QString::fromStdString(path)));
    Board board;
    const char* files[] = {path.c_str()};
    // One path gives one page with that picture as its background.
    CWBView* view = board.manager->CreateLocalView(&board.settings, 1, "Picture", files);
    ASSERT_NE(view, nullptr);
    LONG w = 0, h = 0;
    view->GetPageSize(&w, &h);
    // The page takes the first picture's size.
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    QImage large(600, 500, QImage::Format_RGB32);
    large.fill(QColor(255, 240, 200));
    // The file is replaced by a larger picture before the canvas is selected and painted, and the
    // page must grow to it.
    ASSERT_TRUE(large.save(QString::fromStdString(path)));
    board.manager->SelectView(view->GetViewId());
    QImage loading = view->RenderPage();  // paints "Loading..." and starts the picture timer
    SaveShot(loading, "wb_canvas_loading");
    ASSERT_TRUE(PumpUntil([&] { return view->HasBackground(); }));
    view->GetPageSize(&w, &h);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 500);
    // At zoom 100 the zoomed page equals the page.
    EXPECT_EQ(view->Model().ZoomedPageSize(), (WBSize{600, 500}));
    const QImage shown = view->RenderPage();
    const WBPoint o = view->Model().Offsets();
    // The page's middle, 300,250 from its offset, shows the new picture's colour.
    EXPECT_EQ(shown.pixelColor(o.x + 300, o.y + 250), QColor(255, 240, 200));
}

TEST(CanvasView, TextEditorGrowsByTheWidthOfAPerCharacterAndALinePerEnter)
{
    Board board;
    CWBView* view = board.NewLocal("text");
    board.Tool(WB_TOOL_TEXT);
    Click(view, {50, 50});
    CWBTextEdit* editor = view->TextEditor();
    ASSERT_NE(editor, nullptr);
    // The editor carries its control id as a Qt property.
    EXPECT_EQ(editor->property("controlId").toInt(), CWBTextEdit::kControlId);
    const QFontMetrics fm(editor->font());
    // cw is the advance of 'A' in the editor's font and ch its line height.
    const int cw = fm.horizontalAdvance(QLatin1Char('A'));
    const int ch = fm.height();
    // Lines are at least ch + 4 high; the editor stacks its lines a little higher than ch.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(editor, &a);
    // Width is the character count plus 2, times cw, plus half a cw plus 6; with cw 8, one
    // character gives 3*8 + 4 + 6 = 34.
    EXPECT_EQ(editor->width(), (1 + 1 + 1) * cw + cw / 2 + 6);
    EXPECT_GE(editor->height(), ch + 4);
    QApplication::sendEvent(editor, &a);
    QApplication::sendEvent(editor, &a);
    EXPECT_EQ(editor->width(), (3 + 1 + 1) * cw + cw / 2 + 6);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    const int oneLine = editor->height();
    QApplication::sendEvent(editor, &enter);
    EXPECT_EQ(editor->LineCount(), 1);
    EXPECT_EQ(editor->WidestLine(), 3);
    // With the line break typed, the three-character line measures 4 cw instead of 5.
    EXPECT_EQ(editor->width(), cw * 4 + cw / 2 + 6);
    EXPECT_GE(editor->height(), 2 * ch + 4);
    EXPECT_GT(editor->height(), oneLine);
    // Enter is stored as CR LF.
    EXPECT_EQ(editor->TextUtf8(), "aaa\r\n");
    // At most the 177 GBK bytes a text record carries: a Chinese character takes two, so
    // 86 of them fit behind "aaa" and its line break.
    QInputMethodEvent typed;
    typed.setCommitString(QString(200, QChar(0x767D)));
    QApplication::sendEvent(editor, &typed);
    EXPECT_EQ(qv::Utf8ToGbk(editor->TextUtf8()).size(), 177u);
    // The 5 bytes of "aaa\r\n" plus 86 two-byte characters make 177; the other 114 of the 200
    // typed characters are dropped.
    EXPECT_EQ(editor->TextUtf8(), "aaa\r\n" + QString(86, QChar(0x767D)).toStdString());
}

struct PageRequests : IWBPageRequest {
    // Records each page index asked for, in order.
    void RequestPage(int index) override { pages.push_back(index); }
    std::vector<int> pages;
};

TEST(CanvasView, PageChangeAsksTheTransfersForThePageAndItsNeighbours)
{
    Board board;
    // A remote board of 6 pages, each 1050 by 1280.
    CWBView* view = board.manager->CreateRemoteView(&board.settings, 77, "remote", 1050, 1280, 6, 0);
    ASSERT_NE(view, nullptr);
    PageRequests download, upload;
    view->SetDownloadDialog(&download);
    // Attaching the download side asks for the current page, then 2 before and after it, then 1
    // before and after, then the current page again; for page 0 indices below 0 are asked for too.
    EXPECT_EQ(download.pages, (std::vector<int>{0, -2, 2, -1, 1, 0}));
    view->SetUploadDialog(&upload);
    // Attaching the upload side asks the download side for nothing more.
    EXPECT_EQ(download.pages.size(), 6u);
    download.pages.clear();
    upload.pages.clear();
    EXPECT_TRUE(view->SetCurrentPage(3));
    // For page 3 the same pattern gives 3, 1, 5, 2, 4, 3, to both sides.
    EXPECT_EQ(download.pages, (std::vector<int>{3, 1, 5, 2, 4, 3}));
    EXPECT_EQ(upload.pages, download.pages);
    // The page already current, and 6, one past the last of pages 0 to 5, are refused and ask for
    // nothing.
    EXPECT_FALSE(view->SetCurrentPage(3));
    EXPECT_FALSE(view->SetCurrentPage(6));
    EXPECT_EQ(download.pages.size(), 6u);
    EXPECT_EQ(view->GetCurrentPage(), 3);
    EXPECT_FALSE(view->IsOwnBoard());
}

// ---- the canvas manager ----

TEST(CanvasManager, DefaultTitlesCountEveryCanvasEverMade)
{
    qv::test::TempDir dir;
    // The language file's IDS_WB text is 白板%d; the global language path points at it for this test
    // and is set back at the end.
    std::ofstream(dir / "lang.ini") << "[String]\nIDS_WB=白板%d\n";
    const std::string oldLang = g_strLangFile;
    g_strLangFile = dir / "lang.ini";
    Board board;
    // Empty titles take the default text, numbered with the count of canvases made so far.
    CWBView* first = board.NewLocal("");
    CWBView* second = board.NewLocal("");
    board.NewLocal("");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTitle(), "白板0");
    EXPECT_EQ(second->GetTitle(), "白板1");
    EXPECT_TRUE(board.manager->CloseView(first->GetViewId()));
    EXPECT_FALSE(board.manager->CloseView(12345));
    CWBView* fourth = board.NewLocal("");
    // Three were made before, one of them since closed; the number is 3, not the closed canvas's
    // 0.
    EXPECT_EQ(fourth->GetTitle(), "白板3");
    EXPECT_EQ(board.manager->Views().size(), 3u);
    g_strLangFile = oldLang;
}

TEST(CanvasManager, ClosingTheCurrentCanvasLeavesTheBackgroundAndResizingMovesNothing)
{
    Board board;
    CWBView* a = board.NewLocal("a");
    CWBView* b = board.NewLocal("b");
    // NewLocal selects each new canvas, so b is shown and a's frame is hidden.
    ASSERT_EQ(board.manager->GetCurrentView(), b);
    QWidget* outerA = GetSkinScrollFrame(a);
    ASSERT_NE(outerA, nullptr);
    EXPECT_FALSE(outerA->isVisible());
    const QRect before = outerA->geometry();
    board.manager->SelectView(b->GetViewId());  // already current: nothing changes
    EXPECT_EQ(board.manager->GetCurrentView(), b);
    EXPECT_TRUE(board.manager->CloseView(b->GetViewId()));
    EXPECT_EQ(board.manager->GetCurrentView(), nullptr);
    // With no canvas shown, a resize must leave a's hidden frame where it was.
    board.manager->resize(640, 480);
    QApplication::processEvents();
    EXPECT_EQ(outerA->geometry(), before);
    const QImage shot = board.manager->grab().toImage();
    // The manager's middle shows the board background colour; alpha is masked off on both sides.
    EXPECT_EQ(shot.pixelColor(320, 240).rgb() & 0xFFFFFF,
              static_cast<QRgb>(qRgb(GetRValue(g_crWBBack), GetGValue(g_crWBBack), GetBValue(g_crWBBack)) & 0xFFFFFF));
    board.manager->SelectView(a->GetViewId());
    // Selecting a places its frame over the whole resized area.
    EXPECT_EQ(GetSkinScrollFrame(a)->geometry(), QRect(0, 0, 640, 480));
}

TEST(CanvasManager, FindsViewsByIdAndKeyAndPassesSettingsOn)
{
    Board board;
    CWBView* a = board.NewLocal("a");
    CWBView* b = board.NewLocal("b");
    // Bytes past the ninth are zero.
    const BYTE key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    b->SetBoardKey(key);
    EXPECT_EQ(board.manager->FindViewByKey(key), b);
    const BYTE other[16] = {1};
    EXPECT_EQ(board.manager->FindViewByKey(other), nullptr);
    EXPECT_EQ(board.manager->FindView(a->GetViewId()), a);
    EXPECT_NE(a->GetViewId(), b->GetViewId());

    board.manager->SetDrawEnabledAll(0);
    // With drawing off, the canvas model is in its disabled state.
    EXPECT_EQ(a->Model().State(), CWBCanvasModel::kDisabled);
    board.manager->SetDrawEnabledAll(1);
    board.Tool(WB_TOOL_SELECT);
    // Drawing back on, the select tool puts the model in its ready-to-select state.
    EXPECT_EQ(b->Model().State(), CWBCanvasModel::kReadySelect);

    QWidget* frame = GetSkinScrollFrame(b);
    const QSize size = frame->size();
    board.manager->resize(900, 700);
    // b is current, so its frame ends over the whole 900 by 700 area, while a's hidden frame only
    // grows by the 100 by 100 move.
    board.manager->MoveScrollBarsAll(100, 100);
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 900, 700));
    EXPECT_EQ(GetSkinScrollFrame(a)->size(), size + QSize(100, 100));
    board.manager->CloseAll();
    EXPECT_TRUE(board.manager->Views().empty());
    EXPECT_EQ(board.manager->GetCurrentView(), nullptr);
}

}  // namespace
