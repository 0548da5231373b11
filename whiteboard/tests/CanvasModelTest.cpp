// The canvas rules without a window: every tool's mouse state machine, selection, moving,
// resizing and erasing, the operations they send (bytes), the operations received, the
// scroll and pointer operations, drawing without the right, and zoom truncation.

#include <gtest/gtest.h>

#include "common/testing/TraceCapture.h"
#include "whiteboard/ArrowObj.h"
#include "whiteboard/IconObj.h"
#include "whiteboard/RectObj.h"
#include "whiteboard/WBBytes.h"
#include "whiteboard/WBCanvasModel.h"
#include "whiteboard/WBCanvasOps.h"
#include "whiteboard/tests/RecordingPainter.h"

namespace {

// Records what the rules ask of their window.
class FakeWindow : public IWBCanvasWindow {
public:
    // Every gesture test checks at its end that the model has released the capture.
    void CaptureMouse() override { captured = true; }
    void ReleaseMouse() override { captured = false; }
    void InvalidateWindow(const WBRect& r, bool erase) override
    {
        kinds += 'p';
        invalid.push_back(r);
        if (erase)
            ++erased;
    }
    void InvalidateOverlay(const WBRect& r) override
    {
        kinds += 'o';
        invalid.push_back(r);
    }
    void InvalidateAdded(const WBRect& r) override
    {
        kinds += 'a';
        invalid.push_back(r);
    }
    // Records the whole client area but adds nothing to kinds, so the painting test sees only the
    // 'p', 'o' and 'a' invalidations.
    void InvalidateAll() override { invalid.push_back({0, 0, client.cx, client.cy}); }
    void OpenTextEditor(WBPoint at, const LOGFONTA& font, COLORREF color) override
    {
        editorOpen = true;
        editorAt = at;
        editorFont = font;
        editorColor = color;
        editorText.clear();
    }
    // Gives back what the text editor holds when the model closes it. The rectangle is in window
    // pixels, from where the editor opened plus editorSize. pageSize is how many page pixels the
    // text needs. It returns false when no editor is open.
    bool TakeTextEditor(std::string* text, WBRect* rect, WBSize* pageSize) override
    {
        if (!editorOpen)
            return false;
        *text = editorText;
        *pageSize = editorPageSize;
        *rect = {editorAt.x, editorAt.y, editorAt.x + editorSize.cx, editorAt.y + editorSize.cy};
        return true;
    }
    void DestroyTextEditor() override { editorOpen = false; }
    bool HasTextEditor() const override { return editorOpen; }
    WBPoint CursorPos() const override { return cursor; }
    void DrawRubberBand(WBPoint, WBPoint) override { ++bands; }
    // scrolledTo starts at {-1, -1}, so the scroll tests can tell a received scroll that was
    // ignored from a scroll to the origin.
    void ScrollTo(int x, int y) override
    {
        hpos = x;
        vpos = y;
        scrolledTo = {x, y};
    }
    // Reports the local scroll ranges that a test has set; received scroll positions are mapped
    // onto these ranges.
    void GetScrollInfo(int* hp, int* hr, int* vp, int* vr) const override
    {
        *hp = hpos;
        *hr = hrange;
        *vp = vpos;
        *vr = vrange;
    }
    WBSize ClientSize() const override { return client; }
    void PageChanged() override { ++pageChanges; }

    WBSize client{800, 600};
    bool captured = false;
    std::vector<WBRect> invalid;
    // 'p' the page, 'o' what is drawn over it, 'a' objects put on top.
    std::string kinds;  // what changed at each: 'p' the page, 'o' what is drawn over it, 'a' objects put on top
    int erased = 0;
    bool editorOpen = false;
    WBPoint editorAt;
    LOGFONTA editorFont{};
    COLORREF editorColor = 0;
    std::string editorText;
    WBSize editorSize{60, 19};
    // Zero by default, so the finished text box takes the editor's own size unless a test sets how
    // much the text needs.
    WBSize editorPageSize{};
    WBPoint cursor;
    int bands = 0;
    int hpos = 0, hrange = 0, vpos = 0, vrange = 0;
    WBPoint scrolledTo{-1, -1};
    int pageChanges = 0;
};

// One canvas on a 1050 x 1280 board of two pages at 100 %, tool given.
struct Canvas {
    // zoom becomes the settings' numerator. The fit-to-window tests pass 0 there so the model
    // picks the zoom itself.
    explicit Canvas(int tool, int zoom = 100)
    {
        settings.tool = tool;
        settings.zoomNumerator = zoom;
        // Collects every operation the model sends. Each one must be addressed to view 42, the id
        // that was opened below.
        settings.sendViewData = [this](DWORD view, const BYTE* op, std::size_t n) {
            EXPECT_EQ(view, 42u);
            sent.emplace_back(op, op + n);
        };
        model.Attach(&settings, &window);
        // A 1050 x 1280 board of two pages. OpenRemote returns 1 on success.
        EXPECT_EQ(model.OpenRemote(42, 1050, 1280, 2, 0), 1);
    }
    // The cursor is moved before each event, so CursorPos() agrees with the point the model is
    // handed.
    void Down(LONG x, LONG y, bool ctrl = false)
    {
        window.cursor = {x, y};
        model.LButtonDown({x, y}, ctrl);
    }
    void Move(LONG x, LONG y)
    {
        window.cursor = {x, y};
        model.MouseMove({x, y}, false);
    }
    void Up(LONG x, LONG y, bool ctrl = false)
    {
        window.cursor = {x, y};
        model.LButtonUp({x, y}, ctrl);
    }
    void Click(LONG x, LONG y, bool ctrl = false)
    {
        Down(x, y, ctrl);
        Up(x, y, ctrl);
    }
    // Makes two moves, through the integer midpoint and then to the end, before the release, so
    // tools that record every move see more than one step.
    void Drag(WBPoint from, WBPoint to)
    {
        Down(from.x, from.y);
        Move((from.x + to.x) / 2, (from.y + to.y) / 2);
        Move(to.x, to.y);
        Up(to.x, to.y);
    }
    // Changing the tool is also how the tests close an open text editor and finish its text box.
    void Tool(int tool)
    {
        settings.tool = tool;
        model.OnToolChanged();
    }
    const CWBPage::ObjectList& Objects() { return model.Page()->Objects(); }
    // A rectangle put on the current page as if received.
    CDrawObj* PutRect(LONG id, const WBRect& box)
    {
        // The rectangle goes through ProcessMovePage as a received add, so it lands on the page
        // without anything being sent. FindObject gives the page's own copy, or null if the add
        // was refused.
        CRectObj rect(id);
        rect.SetBox(box);
        const auto op = CWBCanvasOps::BuildAddObject(static_cast<WORD>(model.CurrentPage()), rect);
        model.ProcessMovePage(op.data(), op.size());
        return model.Page()->FindObject(id);
    }
    // Reduces each sent operation to its first byte, its kind. In these tests 1 is an add, 2 a
    // delete, 5 a scroll and 6 a pointer.
    std::vector<BYTE> OpsSent() const
    {
        std::vector<BYTE> ops;
        for (const auto& op : sent)
            ops.push_back(op.at(0));
        return ops;
    }

    ST_WB_DRAW_SETTINGS settings;
    FakeWindow window;
    CWBCanvasModel model;
    std::vector<std::vector<BYTE>> sent;
};

struct Step {
    char kind;  // 'd' left down, 'm' move, 'u' left up, 'r' right down and up
    LONG x, y;
};

// stateAfterFirstDown is the raw model state after the first left press. ops lists the kinds sent,
// as returned by OpsSent.
struct ToolCase {
    const char* name;
    int tool;
    std::vector<Step> steps;
    int stateAfterFirstDown;
    DWORD madeType;  // 0: nothing made
    std::vector<BYTE> ops;
};

// gtest prints only the case name, not the whole step list.
void PrintTo(const ToolCase& c, std::ostream* os)
{
    *os << c.name;
}

class CreationStates : public ::testing::TestWithParam<ToolCase> {};

TEST_P(CreationStates, EachToolMakesItsObjectAndAnnouncesIt)
{
    const ToolCase& c = GetParam();
    Canvas canvas(c.tool);
    // The raw ready states: 7 for the eraser, 5 for selection and 1 for every drawing tool.
    const int ready = c.tool == WB_TOOL_ERASER ? 7 : c.tool == WB_TOOL_SELECT ? 5 : 1;
    EXPECT_EQ(canvas.model.State(), ready);
    bool first = true;
    for (const Step& s : c.steps) {
        canvas.window.cursor = {s.x, s.y};
        switch (s.kind) {
        case 'd': canvas.model.LButtonDown({s.x, s.y}, false); break;
        case 'm': canvas.model.MouseMove({s.x, s.y}, false); break;
        case 'u': canvas.model.LButtonUp({s.x, s.y}, false); break;
        // A right click is a press and a release in one step; it finishes a polygon or polyline,
        // or throws away a shape still being drawn.
        case 'r':
            canvas.model.RButtonDown({s.x, s.y});
            canvas.model.RButtonUp({s.x, s.y});
            break;
        }
        // Only the first press is checked. Drawing tools move to 2, selection to 6 and the eraser
        // to 8, while the icon and no tool stay at 1.
        if (s.kind == 'd' && first) {
            EXPECT_EQ(canvas.model.State(), c.stateAfterFirstDown);
            first = false;
        }
    }
    // A text box is made only when its editor closes. Choosing another tool closes it, so the text
    // must be in the editor first; non-ASCII text is used here.
    if (c.tool == WB_TOOL_TEXT) {
        canvas.window.editorText = "你好, 白板";
        canvas.Tool(WB_TOOL_RECT);
    }
    EXPECT_EQ(canvas.model.State(), ready == 1 ? 1 : ready) << c.name;
    EXPECT_FALSE(canvas.window.captured);
    EXPECT_EQ(canvas.OpsSent(), c.ops);
    // The red colour and pen width 3 come from the default settings, since no test case sets them.
    if (c.madeType) {
        ASSERT_EQ(canvas.Objects().size(), 1u);
        const CDrawObj& obj = *canvas.Objects()[0];
        EXPECT_EQ(obj.GetType(), c.madeType);
        EXPECT_EQ(obj.GetColor(), 0xFF0000u);
        EXPECT_EQ(obj.GetPenWidth(), 3);
        // The announcement carries exactly the object made, on the current page.
        const auto expected = CWBCanvasOps::BuildAddObject(0, obj);
        // The last operation sent must be byte for byte the add operation rebuilt from the object
        // on the page, and nothing may still be in progress.
        EXPECT_EQ(canvas.sent.back(), expected);
        EXPECT_EQ(canvas.model.InProgress(), nullptr);
    } else {
        EXPECT_TRUE(canvas.Objects().empty());
    }
}

// Press at (100, 100), two moves, release at (200, 160): a box 100 x 60.
const std::vector<Step> kDrag = {{'d', 100, 100}, {'m', 150, 130}, {'m', 200, 160}, {'u', 200, 160}};
// Three clicks at three corners and then a right click to finish, giving a three-point polygon or
// polyline.
const std::vector<Step> kThreeClicksAndRight = {{'d', 100, 100}, {'u', 100, 100}, {'m', 200, 100},
                                                {'d', 200, 100}, {'u', 200, 100}, {'m', 200, 200},
                                                {'d', 200, 200}, {'u', 200, 200}, {'r', 250, 250}};

INSTANTIATE_TEST_SUITE_P(
    Tools, CreationStates,
    ::testing::Values(
        ToolCase{"none", WB_TOOL_NONE, kDrag, 1, 0, {}},
        ToolCase{"eraser on an empty page", WB_TOOL_ERASER, kDrag, 8, 0, {}},
        ToolCase{"selection on an empty page", WB_TOOL_SELECT, kDrag, 6, 0, {}},
        ToolCase{"icon", WB_TOOL_ICON, {{'d', 300, 300}, {'u', 300, 300}}, 1, WB_OBJ_ICON, {1}},
        ToolCase{"line", WB_TOOL_LINE, kDrag, 2, WB_OBJ_LINE, {1}},
        ToolCase{"arrow", WB_TOOL_ARROW, kDrag, 2, WB_OBJ_ARROW, {1}},
        ToolCase{"rectangle", WB_TOOL_RECT, kDrag, 2, WB_OBJ_RECT, {1}},
        ToolCase{"filled rectangle", WB_TOOL_RECTFILL, kDrag, 2, WB_OBJ_RECTFILL, {1}},
        ToolCase{"round rectangle", WB_TOOL_ROUNDRECT, kDrag, 2, WB_OBJ_ROUNDRECT, {1}},
        ToolCase{"filled round rectangle", WB_TOOL_ROUNDRECTFILL, kDrag, 2, WB_OBJ_ROUNDRECTFILL, {1}},
        ToolCase{"ellipse", WB_TOOL_ELLIPSE, kDrag, 2, WB_OBJ_ELLIPSE, {1}},
        ToolCase{"filled ellipse", WB_TOOL_ELLIPSEFILL, kDrag, 2, WB_OBJ_ELLIPSEFILL, {1}},
        ToolCase{"text", WB_TOOL_TEXT, {{'d', 120, 140}, {'u', 120, 140}}, 2, WB_OBJ_TEXT, {1}},
        ToolCase{"polygon", WB_TOOL_POLYGON, kThreeClicksAndRight, 2, WB_OBJ_POLY, {1}},
        ToolCase{"polyline", WB_TOOL_POLYLINE, kThreeClicksAndRight, 2, WB_OBJ_PEN, {1}},
        ToolCase{"free hand", WB_TOOL_FREEHAND, kDrag, 2, WB_OBJ_PENCIL, {1}},
        ToolCase{
            "right click discards a box", WB_TOOL_RECT, {{'d', 100, 100}, {'m', 150, 150}, {'r', 150, 150}}, 2, 0, {}},
        ToolCase{"right click discards a stroke",
                 WB_TOOL_FREEHAND,
                 {{'d', 100, 100}, {'m', 150, 150}, {'r', 150, 150}},
                 2,
                 0,
                 {}},
        ToolCase{"polygon of one click is discarded",
                 WB_TOOL_POLYGON,
                 {{'d', 100, 100}, {'u', 100, 100}, {'r', 150, 150}},
                 2,
                 0,
                 {}}),
    [](const ::testing::TestParamInfo<ToolCase>& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so "eraser on an
        // empty page" becomes "eraser_on_an_empty_page".
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

TEST(CanvasEditing, EmptyTextBoxDisappearsWithoutAnnouncement)
{
    // Closing the editor with no text drops the box; nothing is left on the page and nothing is
    // sent.
    Canvas canvas(WB_TOOL_TEXT);
    canvas.Click(100, 100);
    EXPECT_TRUE(canvas.window.editorOpen);
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kCreating);
    canvas.Tool(WB_TOOL_RECT);
    EXPECT_FALSE(canvas.window.editorOpen);
    EXPECT_TRUE(canvas.Objects().empty());
    EXPECT_TRUE(canvas.sent.empty());
}

// The eraser hits shapes by their outline. One click deletes at most one object, sends one delete
// for page 0 and returns to the ready eraser state.
TEST(CanvasEditing, EraserClickDeletesOnlyTheFirstTouchedObject)
{
    Canvas canvas(WB_TOOL_ERASER);
    canvas.PutRect(1, {100, 100, 300, 300});
    canvas.PutRect(2, {150, 150, 350, 350});
    canvas.Click(600, 600);  // empty spot
    EXPECT_TRUE(canvas.sent.empty());
    EXPECT_EQ(canvas.Objects().size(), 2u);

    canvas.Click(200, 100);  // on the top edges of both
    ASSERT_EQ(canvas.sent.size(), 1u);
    EXPECT_EQ(canvas.sent[0], CWBCanvasOps::BuildDelete(0, {1}));
    ASSERT_EQ(canvas.Objects().size(), 1u);
    EXPECT_EQ(canvas.Objects()[0]->GetId(), 2);
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kReadyErase);
}

TEST(CanvasEditing, EraserRectangleDeletesEverythingItTouches)
{
    Canvas canvas(WB_TOOL_ERASER);
    canvas.PutRect(1, {100, 100, 200, 200});
    canvas.PutRect(2, {300, 300, 400, 400});
    canvas.PutRect(3, {700, 700, 800, 800});
    // The band from (50, 50) to (350, 350) covers rectangle 1 whole and reaches into rectangle 2,
    // which spans 300..400. Rectangle 3 is outside. Both touched ids go in one delete, in list
    // order.
    canvas.Drag({50, 50}, {350, 350});
    EXPECT_GE(canvas.window.bands, 3);  // drawn, erased and redrawn, erased on release
    ASSERT_EQ(canvas.sent.size(), 1u);
    EXPECT_EQ(canvas.sent[0], CWBCanvasOps::BuildDelete(0, {1, 2}));
    ASSERT_EQ(canvas.Objects().size(), 1u);
    EXPECT_EQ(canvas.Objects()[0]->GetId(), 3);
}

TEST(CanvasEditing, CtrlClickTogglesSelection)
{
    Canvas canvas(WB_TOOL_SELECT);
    CDrawObj* a = canvas.PutRect(1, {100, 100, 200, 200});
    CDrawObj* b = canvas.PutRect(2, {400, 400, 500, 500});
    // (150, 100) lies on rectangle 1's top edge. Selecting is local only, which is why nothing is
    // sent in this test.
    canvas.Click(150, 100);
    EXPECT_EQ(canvas.model.Selection(), (std::vector<CDrawObj*>{a}));
    canvas.Click(450, 400, true);
    EXPECT_EQ(canvas.model.Selection(), (std::vector<CDrawObj*>{a, b}));
    canvas.Click(150, 100, true);
    EXPECT_EQ(canvas.model.Selection(), (std::vector<CDrawObj*>{b}));
    canvas.Click(800, 800);  // plain click on nothing empties it
    EXPECT_TRUE(canvas.model.Selection().empty());
    EXPECT_TRUE(canvas.sent.empty());
}

// Each move only moves the shapes locally. The single move operation is sent on release, with the
// whole delta 180 - 150 = 30, 0.
TEST(CanvasEditing, DraggingTheSelectionSendsOneMoveWithTheWholeDelta)
{
    Canvas canvas(WB_TOOL_SELECT);
    CDrawObj* a = canvas.PutRect(1, {100, 100, 200, 200});
    canvas.Click(150, 100);
    ASSERT_EQ(canvas.model.Selection().size(), 1u);
    canvas.Down(150, 150);  // inside the selected box
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kMoving);
    for (LONG x = 155; x <= 180; x += 5)
        canvas.Move(x, 150);
    canvas.Up(180, 150);
    ASSERT_EQ(canvas.sent.size(), 1u);
    EXPECT_EQ(canvas.sent[0], CWBCanvasOps::BuildMove(0, 30, 0, {1}));
    WBRect bounds;
    ASSERT_TRUE(a->GetBounds(&bounds));
    // The box {100, 100, 200, 200} moved by 30 becomes {130, 100, 230, 200}. Its bounds reach one
    // pixel past it on each side: {129, 99, 231, 201}.
    EXPECT_EQ(bounds, (WBRect{129, 99, 231, 201}));
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kReadySelect);
    EXPECT_EQ(canvas.model.Selection().size(), 1u);
}

TEST(CanvasEditing, HandleDragSendsResizeWithTheWholeDelta)
{
    Canvas canvas(WB_TOOL_SELECT);
    CDrawObj* a = canvas.PutRect(1, {100, 100, 200, 200});
    canvas.Click(150, 100);
    // (200, 200) is the bottom-right corner. Over a selected shape's handle, the model shows that
    // handle's own cursor.
    const int handle = a->HitTestHandle({200, 200});
    ASSERT_GE(handle, 0);
    EXPECT_EQ(canvas.model.CursorAt({200, 200}, false), a->GetHandleCursor(handle));
    canvas.Down(200, 200);
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kHandleDrag);
    canvas.Move(210, 205);
    canvas.Move(220, 215);
    canvas.Up(230, 220);
    ASSERT_EQ(canvas.sent.size(), 1u);
    // The resize goes out once, on release, measured from the press at (200, 200) to the release
    // at (230, 220): 30, 20. The moves in between do not count.
    EXPECT_EQ(canvas.sent[0], CWBCanvasOps::BuildResize(0, 1, static_cast<WORD>(handle), 30, 20));
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kReadySelect);
}

TEST(CanvasEditing, SecondPointerIconRemovesTheFirstBeforeItIsAnnounced)
{
    // Only one pointer icon is kept. Placing another deletes the old one, announced by its id, so
    // the kinds sent are add, delete, add.
    Canvas canvas(WB_TOOL_ICON);
    canvas.Click(100, 100);
    ASSERT_EQ(canvas.Objects().size(), 1u);
    const LONG first = canvas.Objects()[0]->GetId();
    canvas.Click(300, 300);
    ASSERT_EQ(canvas.Objects().size(), 1u);
    EXPECT_NE(canvas.Objects()[0]->GetId(), first);
    EXPECT_EQ(canvas.OpsSent(), (std::vector<BYTE>{1, 2, 1}));
    EXPECT_EQ(canvas.sent[1], CWBCanvasOps::BuildDelete(0, {first}));
    EXPECT_EQ(canvas.model.PointerIcon(), canvas.Objects()[0].get());
}

// The window learns what changed where, so it can keep the page as drawn: a shape being
// drawn changes only what is drawn over the page; finishing it, or another member's new
// object, puts an object on top; a deletion or a move changes the page.
TEST(CanvasPainting, TheWindowIsToldWhatChanged)
{
    Canvas canvas(WB_TOOL_FREEHAND);
    canvas.Down(100, 100);
    canvas.Move(140, 130);
    canvas.Move(180, 110);
    // While a stroke is being drawn, only what is drawn over the page is invalidated.
    EXPECT_EQ(canvas.window.kinds.find_first_not_of('o'), std::string::npos) << canvas.window.kinds;
    canvas.window.kinds.clear();
    canvas.Up(180, 110);
    // Finishing the stroke puts one object on top; a received add does the same.
    EXPECT_EQ(canvas.window.kinds, "a");
    canvas.window.kinds.clear();
    canvas.PutRect(7, {300, 300, 360, 340});
    EXPECT_EQ(canvas.window.kinds, "a");
    canvas.window.kinds.clear();
    const auto move = CWBCanvasOps::BuildMove(0, 20, 10, {7});
    canvas.model.ProcessMovePage(move.data(), move.size());
    const auto gone = CWBCanvasOps::BuildDelete(0, {7});
    canvas.model.ProcessMovePage(gone.data(), gone.size());
    // A received move and a received delete each invalidate the page once.
    EXPECT_EQ(canvas.window.kinds, "pp");
}

// An area of the page draws only the objects whose drawing reaches into it, also where it
// reaches past their points: an arrow's head, the pointer icon kept at its size on a page
// shown at half its size.
TEST(CanvasPainting, AnAreaDrawsTheObjectsThatReachIntoIt)
{
    // At 50 % the 1050 x 1280 page is drawn 525 x 640. The box at page 1000..1040 x 1200..1240
    // lands at 500..520 x 600..620, so the clip at 505, 605 falls inside it.
    Canvas canvas(WB_TOOL_SELECT, 50);
    const COLORREF kBox = 0x0000AA, kArrow = 0x00AA00;
    CRectObj box(1);
    box.SetColor(&kBox);
    box.SetBox({1000, 1200, 1040, 1240});
    CArrowObj arrow(2);
    arrow.SetColor(&kArrow);
    arrow.SetPenWidth(4);
    arrow.CreateLButtonDown({300, 300});
    arrow.CreateLButtonUp({310, 305});
    CIconObj icon(3);
    // Page (600, 100) is zoomed (300, 50). The icon keeps its size while the page is halved, so it
    // is drawn beyond its zoomed box, into the clip at 306..314 x 62..70.
    icon.Place(CIconObj::kPointerIconId, {600, 100});
    for (const CDrawObj* obj : std::initializer_list<const CDrawObj*>{&box, &arrow, &icon}) {
        const auto op = CWBCanvasOps::BuildAddObject(0, *obj);
        canvas.model.ProcessMovePage(op.data(), op.size());
    }
    ASSERT_EQ(canvas.Objects().size(), 3u);
    const struct {
        const char* where;
        WBRect clip;  // zoomed page pixels
        const char* drawn;
    } kAreas[] = {
        {"the whole page", {0, 0, 525, 640}, "box arrow icon"},
        {"the box", {505, 605, 510, 610}, "box"},
        {"the arrow's head, far from its points", {118, 136, 124, 142}, "arrow"},
        {"the icon past its box", {306, 62, 314, 70}, "icon"},
        {"nothing there", {400, 300, 420, 320}, ""},
    };
    for (const auto& area : kAreas) {
        RecordingPainter painter;
        canvas.model.PaintPage(painter, area.clip);
        std::string drawn;
        // Each object sets its pen first (its colour tells which), the icon draws at once.
        for (const std::string& call : painter.calls) {
            // Pen calls are matched by their exact recorded text, which includes the colour, so
            // the box and the arrow can be told apart. Icons are matched by the prefix "icon".
            const std::string what = call == "pen 0 1 " + std::to_string(kBox)     ? "box"
                                     : call == "pen 0 2 " + std::to_string(kArrow) ? "arrow"
                                     : call.rfind("icon", 0) == 0                  ? "icon"
                                                                                   : "";
            if (!what.empty())
                drawn += (drawn.empty() ? "" : " ") + what;
        }
        // If nothing was recognised but something was drawn, the first call shows in the failure
        // message.
        if (drawn.empty() && !painter.calls.empty())  // anything else drawn shows too
            drawn = painter.calls.front();
        EXPECT_EQ(drawn, area.drawn) << area.where;
    }
}

TEST(CanvasEditing, EscapeCancelsABoxButNotATextBox)
{
    Canvas canvas(WB_TOOL_RECT);
    canvas.Down(100, 100);
    canvas.Move(200, 200);
    // 0x1B is the Escape key code. KeyDown returns true when it cancels the box: the state is
    // ready again, nothing is in progress and the capture is released, so the later release makes
    // nothing.
    EXPECT_TRUE(canvas.model.KeyDown(0x1B));
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kReadyDraw);
    EXPECT_EQ(canvas.model.InProgress(), nullptr);
    EXPECT_FALSE(canvas.window.captured);
    canvas.Up(200, 200);
    EXPECT_TRUE(canvas.Objects().empty());
    EXPECT_TRUE(canvas.sent.empty());

    canvas.Tool(WB_TOOL_TEXT);
    canvas.Click(100, 100);
    canvas.window.editorText = "abc";
    // With a text editor open, Escape is not handled. The editor and the creating state both stay.
    EXPECT_FALSE(canvas.model.KeyDown(0x1B));
    EXPECT_TRUE(canvas.window.editorOpen);
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kCreating);
}

TEST(CanvasEditing, DeleteKeyAndEraserToolDeleteTheSelection)
{
    Canvas canvas(WB_TOOL_SELECT);
    canvas.PutRect(1, {100, 100, 200, 200});
    canvas.PutRect(2, {400, 400, 500, 500});
    canvas.Drag({50, 50}, {600, 600});
    ASSERT_EQ(canvas.model.Selection().size(), 2u);
    // 0x2E is the Delete key code. The drag selected both rectangles, and one delete carries both
    // ids.
    EXPECT_TRUE(canvas.model.KeyDown(0x2E));
    EXPECT_EQ(canvas.sent.at(0), CWBCanvasOps::BuildDelete(0, {1, 2}));
    EXPECT_TRUE(canvas.Objects().empty());

    // Choosing the eraser empties the selection before the eraser would delete it.
    canvas.PutRect(3, {100, 100, 200, 200});
    canvas.Click(150, 100);
    canvas.Tool(WB_TOOL_ERASER);
    EXPECT_EQ(canvas.sent.size(), 1u);
    EXPECT_EQ(canvas.Objects().size(), 1u);
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kReadyErase);
    // Regaining the right with the eraser chosen deletes what is selected then.
    canvas.settings.tool = WB_TOOL_SELECT;
    canvas.model.OnToolChanged();
    canvas.Click(150, 100);
    // The selection survives losing the right. When the right comes back with the eraser as the
    // tool, the selection is deleted then.
    canvas.model.SetDrawEnabled(false);
    canvas.settings.tool = WB_TOOL_ERASER;
    canvas.model.SetDrawEnabled(true);
    EXPECT_EQ(canvas.sent.at(1), CWBCanvasOps::BuildDelete(0, {3}));
    EXPECT_TRUE(canvas.Objects().empty());
}

TEST(CanvasEditing, AtHalfZoomTheEditorOpensUnderTheClickAndTheTextLandsThere)
{
    Canvas canvas(WB_TOOL_TEXT, 50);
    canvas.Click(237, 60);
    ASSERT_TRUE(canvas.window.editorOpen);
    // The page is centred horizontally in 800: 1050 / 2 = 525 wide, offset 137.
    EXPECT_EQ(canvas.model.Offsets(), (WBPoint{137, 0}));
    EXPECT_EQ(canvas.window.editorAt, (WBPoint{237, 60}));
    // The font as the text box carries it: the editor shows it zoomed.
    EXPECT_EQ(canvas.window.editorFont.lfHeight, -15);
    canvas.window.editorText = "Hi";
    canvas.window.editorSize = {40, 20};
    canvas.Tool(WB_TOOL_RECT);
    ASSERT_EQ(canvas.Objects().size(), 1u);
    const CDrawObj& text = *canvas.Objects()[0];
    EXPECT_EQ(text.GetText(), "Hi");
    LOGFONTA font;
    text.GetFont(&font);
    EXPECT_EQ(font.lfHeight, -15);
    WBRect box;
    ASSERT_TRUE(text.GetBounds(&box));
    EXPECT_EQ(box, (WBRect{199, 119, 281, 161}));  // (237..277 - 137) * 2, 60..80 * 2, inflated by 1
}

TEST(CanvasEditing, AFinishedTextBoxHoldsWhatItsTextNeedsOnThePage)
{
    struct Case {
        const char* name;
        // In these cases the page starts at window x 0 and the zoom is 100 %, so window and page
        // pixels are the same.
        int x;          // where the editor opened, in the window (100 %, page from 0)
        WBSize editor;  // the editor's size in the window
        WBSize need;    // page pixels the text needs
        WBRect box;     // the box taken
    };
    // Each side of the box is the larger of the editor's size and what the text needs. The box is
    // then moved left to end at the page's right edge (1050), or placed at 0 when it is wider than
    // the page. Example: x 1000 with a needed width of 120 gives 930..1050.
    const Case cases[] = {
        {"the editor's box when it is larger", 100, {80, 30}, {60, 20}, {100, 60, 180, 90}},
        {"grown to what the text needs", 100, {80, 30}, {120, 40}, {100, 60, 220, 100}},
        {"moved back onto the page", 1000, {40, 30}, {120, 20}, {930, 60, 1050, 90}},
        {"wider than the page: from its left edge", 10, {40, 30}, {1100, 20}, {0, 60, 1100, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(WB_TOOL_TEXT);
        ASSERT_EQ(canvas.model.Offsets(), (WBPoint{0, 0}));
        canvas.Click(c.x, 60);
        ASSERT_TRUE(canvas.window.editorOpen);
        canvas.window.editorText = "Hi";
        canvas.window.editorSize = c.editor;
        canvas.window.editorPageSize = c.need;
        canvas.Tool(WB_TOOL_RECT);
        ASSERT_EQ(canvas.Objects().size(), 1u);
        const auto& points = canvas.Objects()[0]->Points();
        // The test reads points 0 and 4 of the text object as the box's top-left and bottom-right
        // corners.
        EXPECT_EQ((WBRect{points[0].x, points[0].y, points[4].x, points[4].y}), c.box);
    }
}

struct ScriptCase {
    const char* name;
    int tool;
};

TEST(CanvasEditing, WithoutTheRightToDrawNothingIsMadeOrSent)
{
    // Loops over every tool id from WB_TOOL_NONE to WB_TOOL_FREEHAND. Without the right, presses,
    // drags, right clicks, Delete and Escape all do nothing. KeyDown returns false and the cursor
    // is the arrow.
    for (int tool = WB_TOOL_NONE; tool <= WB_TOOL_FREEHAND; ++tool) {
        Canvas canvas(WB_TOOL_SELECT);
        canvas.PutRect(1, {100, 100, 200, 200});
        canvas.Click(150, 100);
        canvas.model.SetDrawEnabled(false);
        canvas.settings.tool = tool;
        canvas.model.OnToolChanged();
        EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kDisabled) << tool;
        canvas.Drag({300, 300}, {400, 400});
        canvas.Click(150, 100);
        canvas.model.RButtonDown({10, 10});
        EXPECT_FALSE(canvas.model.KeyDown(0x2E));
        EXPECT_FALSE(canvas.model.KeyDown(0x1B));
        EXPECT_TRUE(canvas.sent.empty()) << "tool " << tool;
        EXPECT_EQ(canvas.Objects().size(), 1u) << tool;
        EXPECT_FALSE(canvas.window.editorOpen);
        EXPECT_EQ(canvas.model.CursorAt({10, 10}, false), CWBCanvasModel::kCursorArrow);
    }
}

TEST(CanvasEditing, LosingTheRightFinishesWhatIsUnderWayAndRegainingItRestoresTheState)
{
    Canvas canvas(WB_TOOL_RECT);
    canvas.Down(100, 100);
    canvas.Move(200, 200);
    // Losing the right in the middle of a box drops the box, releases the capture and disables the
    // model. Getting the right back returns to the ready state of the tool that is chosen.
    canvas.model.SetDrawEnabled(false);
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kDisabled);
    EXPECT_FALSE(canvas.window.captured);
    EXPECT_EQ(canvas.model.InProgress(), nullptr);
    canvas.model.SetDrawEnabled(true);
    EXPECT_EQ(canvas.model.State(), CWBCanvasModel::kReadyDraw);
}

TEST(CanvasEditing, CursorFollowsTheState)
{
    struct Row {
        int tool;
        int cursor;
    };
    for (const Row& row :
         {Row{WB_TOOL_FREEHAND, CWBCanvasModel::kCursorDraw}, Row{WB_TOOL_SELECT, CWBCanvasModel::kCursorSelect},
          Row{WB_TOOL_ERASER, CWBCanvasModel::kCursorErase}}) {
        Canvas canvas(row.tool);
        EXPECT_EQ(canvas.model.CursorAt({10, 10}, false), row.cursor);
    }
    Canvas canvas(WB_TOOL_SELECT);
    canvas.PutRect(1, {100, 100, 200, 200});
    canvas.Click(150, 100);
    EXPECT_EQ(canvas.model.CursorAt({150, 100}, false), 2);  // the top handle: north-south
    EXPECT_EQ(canvas.model.CursorAt({125, 100}, false), CWBCanvasModel::kCursorMove);
    // Holding Ctrl over a selected shape shows the select cursor instead of the move cursor,
    // because a Ctrl click toggles the selection.
    EXPECT_EQ(canvas.model.CursorAt({125, 100}, true), CWBCanvasModel::kCursorSelect);
}

// ---- operations received ----

TEST(CanvasReceive, AddCountingTwoButHoldingOneAddsOne)
{
    Canvas canvas(WB_TOOL_SELECT);
    CRectObj rect(9);
    rect.SetBox({10, 10, 50, 50});
    auto op = CWBCanvasOps::BuildAddObject(0, rect);
    // The operation claims two records but holds one. Only the record present is added, and the
    // window is still invalidated.
    op[1] = 2;  // record count 2
    canvas.model.ProcessMovePage(op.data(), op.size());
    EXPECT_EQ(canvas.Objects().size(), 1u);
    EXPECT_FALSE(canvas.window.invalid.empty());
}

TEST(CanvasReceive, DeleteOfAnUnknownIdChangesNothingAndOfTheIconForgetsIt)
{
    Canvas canvas(WB_TOOL_ICON);
    canvas.Click(100, 100);
    const LONG icon = canvas.Objects()[0]->GetId();
    canvas.sent.clear();
    const auto unknown = CWBCanvasOps::BuildDelete(0, {icon + 1});
    // The id one past the icon's matches no object, so nothing changes.
    canvas.model.ProcessMovePage(unknown.data(), unknown.size());
    EXPECT_EQ(canvas.Objects().size(), 1u);

    const auto del = CWBCanvasOps::BuildDelete(0, {icon});
    canvas.model.ProcessMovePage(del.data(), del.size());
    EXPECT_TRUE(canvas.Objects().empty());
    // A received delete of the pointer icon makes the model forget it. The next icon click
    // therefore sends only an add, with no delete for the icon that is gone.
    EXPECT_EQ(canvas.model.PointerIcon(), nullptr);
    canvas.Click(200, 200);
    EXPECT_EQ(canvas.OpsSent(), (std::vector<BYTE>{1}));  // no delete for the gone icon
}

TEST(CanvasReceive, DeleteTakesTheObjectOutOfTheSelection)
{
    Canvas canvas(WB_TOOL_SELECT);
    canvas.PutRect(1, {100, 100, 200, 200});
    canvas.Click(150, 100);
    const auto del = CWBCanvasOps::BuildDelete(0, {1});
    canvas.model.ProcessMovePage(del.data(), del.size());
    EXPECT_TRUE(canvas.model.Selection().empty());
    // The received delete already took the object out of the selection. Delete is still handled,
    // returning true, but has nothing to send.
    EXPECT_TRUE(canvas.model.KeyDown(0x2E));
    EXPECT_TRUE(canvas.sent.empty());
}

TEST(CanvasReceive, MoveOnAnotherPageDoesNotRepaintTheCurrentOne)
{
    Canvas canvas(WB_TOOL_SELECT);
    CRectObj rect(5);
    rect.SetBox({10, 10, 50, 50});
    const auto add = CWBCanvasOps::BuildAddObject(1, rect);
    canvas.model.ProcessMovePage(add.data(), add.size());
    // The add went to page 1 while page 0 is shown, so nothing is invalidated; the same holds for
    // the move below.
    EXPECT_TRUE(canvas.window.invalid.empty());
    const auto move = CWBCanvasOps::BuildMove(1, 7, 8, {5});
    canvas.model.ProcessMovePage(move.data(), move.size());
    EXPECT_TRUE(canvas.window.invalid.empty());
    WBRect bounds;
    ASSERT_TRUE(canvas.model.Doc().FindObject(1, 5)->GetBounds(&bounds));
    // {10, 10, 50, 50} moved by (7, 8) is {17, 18, 57, 58}. With the one-pixel margin the bounds
    // are {16, 17, 58, 59}.
    EXPECT_EQ(bounds, (WBRect{16, 17, 58, 59}));
    // On the current page the move repaints with erasing.
    canvas.PutRect(6, {10, 10, 50, 50});
    canvas.window.invalid.clear();
    const auto here = CWBCanvasOps::BuildMove(0, 7, 8, {6});
    canvas.model.ProcessMovePage(here.data(), here.size());
    EXPECT_EQ(canvas.window.invalid.size(), 1u);
    EXPECT_EQ(canvas.window.erased, 1);
}

struct ScrollCase {
    const char* name;
    WORD hpos, hrange, vpos, vrange;
    int localHRange, localVRange;
    WBPoint expected;
};

void PrintTo(const ScrollCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScrollReceive : public ::testing::TestWithParam<ScrollCase> {};

// The received position is scaled by local range / sent range, with truncation. Example: 100 * 500
// / 1000 = 50 and 300 * 1200 / 600 = 600. When the sent range is 0, a nonzero position goes to the
// local range's end and 0 goes to 0.
TEST_P(ScrollReceive, MapsThePositionOntoTheLocalRange)
{
    const ScrollCase& c = GetParam();
    Canvas canvas(WB_TOOL_SELECT);
    canvas.window.hrange = c.localHRange;
    canvas.window.vrange = c.localVRange;
    const auto op = CWBCanvasOps::BuildScroll(0, c.hpos, c.hrange, c.vpos, c.vrange);
    // A scroll operation is 11 bytes: the kind, the page and four 16-bit values.
    ASSERT_EQ(op.size(), 11u);
    canvas.model.ProcessMovePage(op.data(), op.size());
    EXPECT_EQ(canvas.window.scrolledTo, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ScrollReceive,
                         ::testing::Values(ScrollCase{"proportional", 100, 1000, 300, 600, 500, 1200, {50, 600}},
                                           ScrollCase{"truncated", 1, 3, 2, 3, 100, 100, {33, 66}},
                                           ScrollCase{"no range, position 5: rightmost", 5, 0, 0, 0, 249, 0, {249, 0}},
                                           ScrollCase{"no range, position 0: left edge", 0, 0, 0, 0, 249, 679, {0, 0}}),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) { return std::to_string(info.index); });

TEST(CanvasReceive, ShortScrollIsLoggedAndIgnored)
{
    g_TraceLog.SetOutput(TRACE_OUTPUT_DEBUGGER);  // the whiteboard logs to the debugger only
    qv::test::TraceCapture trace;
    Canvas canvas(WB_TOOL_SELECT);
    const auto op = CWBCanvasOps::BuildScroll(0, 1, 2, 3, 4);
    // Ten of the eleven bytes are passed, so the scroll is refused, logged with its size, and no
    // scroll happens.
    canvas.model.ProcessMovePage(op.data(), 10);
    EXPECT_EQ(canvas.window.scrolledTo, (WBPoint{-1, -1}));
    EXPECT_TRUE(trace.Contains("CWBView::ProcessMovePage receive error data size=10")) << trace.Text();
}

TEST(CanvasSend, ScrollBytesCarryOnlyBarsWithARange)
{
    struct Row {
        int hpos, hrange, vpos, vrange;
        std::vector<BYTE> bytes;
    };
    // Bytes: kind 5, page 1 as a little-endian word, then hpos, hrange, vpos and vrange, one word
    // each. 299 is 0x012B, giving 0x2B, 1. A bar with range 0 sends 0 for both its position and
    // its range. 70000 and 70001 keep only their low 16 bits: 0x1170 and 0x1171.
    for (const Row& row : {Row{120, 299, 40, 679, {5, 1, 0, 120, 0, 0x2B, 1, 40, 0, 0xA7, 2}},
                           Row{120, 0, 40, 679, {5, 1, 0, 0, 0, 0, 0, 40, 0, 0xA7, 2}},
                           Row{70000, 70001, 0, 0, {5, 1, 0, 0x70, 0x11, 0x71, 0x11, 0, 0, 0, 0}}}) {
        Canvas canvas(WB_TOOL_SELECT);
        canvas.model.SetCurrentPage(1);
        canvas.model.SendScroll(row.hpos, row.hrange, row.vpos, row.vrange);
        ASSERT_EQ(canvas.sent.size(), 1u);
        EXPECT_EQ(canvas.sent[0], row.bytes);
    }
}

TEST(CanvasPointer, TickSendsOnlyWhenTheMouseMoved)
{
    // At 50 % with offset 137, window (237, 100) is page ((237 - 137) * 2, 100 * 2) = (200, 200).
    Canvas canvas(WB_TOOL_SELECT, 50);
    canvas.Move(237, 100);  // offset 137: page (200, 200)
    EXPECT_TRUE(canvas.model.PointerTick());
    ASSERT_EQ(canvas.sent.size(), 1u);
    // Bytes: kind 6, page 0 as a word, then the client size 800 x 600 and the page point, each as
    // a little-endian 32-bit value; 19 bytes in all.
    const std::vector<BYTE> expected = {6, 0, 0, 0x20, 3, 0, 0, 0x58, 2, 0, 0, 200, 0, 0, 0, 200, 0, 0, 0};
    EXPECT_EQ(canvas.sent[0], expected);
    // A tick sends only if the cursor moved since the last send. Moving back to the same point
    // does not count; moving one pixel does.
    EXPECT_FALSE(canvas.model.PointerTick());
    canvas.Move(237, 100);
    EXPECT_FALSE(canvas.model.PointerTick());
    canvas.Move(238, 100);
    EXPECT_TRUE(canvas.model.PointerTick());
    EXPECT_EQ(canvas.sent.size(), 2u);
}

TEST(CanvasPointer, ReceivedPointerLandsOnTheZoomedScrolledPage)
{
    struct Row {
        const char* name;
        LONG cw, ch;
        std::size_t size;
        std::optional<WBPoint> at;
    };
    // The page point (200, 100) at 50 % is (100, 50). Adding the centring offset 137 and
    // subtracting the vertical scroll of 20 gives (237, 30). A zero client size in the operation,
    // a short operation, or a local client of zero size gives no point.
    for (const Row& row :
         {Row{"at 50 %, centred", 640, 480, 19, WBPoint{137 + 100, 50 - 20}},
          Row{"zero client width", 0, 480, 19, std::nullopt}, Row{"zero client height", 640, 0, 19, std::nullopt},
          Row{"one byte short", 640, 480, 18, std::nullopt}}) {
        Canvas canvas(WB_TOOL_SELECT, 50);
        canvas.model.SetScrollPos(0, 20);
        const auto op = CWBCanvasOps::BuildPointer(3, row.cw, row.ch, {200, 100});
        EXPECT_EQ(canvas.model.RemotePointer(op.data(), row.size), row.at) << row.name;
    }
    Canvas empty(WB_TOOL_SELECT);
    empty.window.client = {0, 0};
    const auto op = CWBCanvasOps::BuildPointer(0, 640, 480, {1, 1});
    EXPECT_EQ(empty.model.RemotePointer(op.data(), op.size()), std::nullopt);
}

TEST(CanvasSend, AllObjectsGoPageByPageInListOrder)
{
    Canvas canvas(WB_TOOL_RECT);
    canvas.Drag({10, 10}, {50, 50});
    canvas.model.SetCurrentPage(1);
    canvas.Drag({60, 60}, {90, 90});
    canvas.model.SetCurrentPage(0);
    canvas.Drag({100, 100}, {150, 150});
    canvas.sent.clear();
    // Every page is sent in order, each page's objects in list order, each as an add for its own
    // page.
    canvas.model.SendAllObjects();
    ASSERT_EQ(canvas.sent.size(), 3u);
    EXPECT_EQ(canvas.sent[0], CWBCanvasOps::BuildAddObject(0, *canvas.model.Doc().GetPage(0)->Objects()[0]));
    EXPECT_EQ(canvas.sent[1], CWBCanvasOps::BuildAddObject(0, *canvas.model.Doc().GetPage(0)->Objects()[1]));
    EXPECT_EQ(canvas.sent[2], CWBCanvasOps::BuildAddObject(1, *canvas.model.Doc().GetPage(1)->Objects()[0]));
}

// ---- zoom ----

struct TruncCase {
    LONG value;
    int numerator, denominator;
    LONG zoomed;
};

TEST(CanvasZoom, IntegerZoomTruncatesTowardZeroNumeratorFirst)
{
    // Multiply first, then divide, truncating toward zero. For example 333 * 76 = 25308, / 100 =
    // 253; -7 / 2 = -3; 1 * 99 / 100 = 0. 2^27 * 150 does not fit in 32 bits, yet the result 2^27
    // + 2^26 comes out right.
    for (const TruncCase& c :
         {TruncCase{333, 76, 100, 253}, TruncCase{-7, 1, 2, -3}, TruncCase{7, 1, 2, 3}, TruncCase{1050, 57, 100, 598},
          TruncCase{1, 99, 100, 0}, TruncCase{-1, 99, 100, 0}, TruncCase{3, 100, 3, 100},
          TruncCase{1 << 27, 150, 100, (1 << 27) + (1 << 26)}, TruncCase{1 << 28, 600, 100, 1 << 28}}) {
        EXPECT_EQ(qv::wb::Zoomed(c.value, c.numerator, c.denominator), c.zoomed)
            << c.value << " * " << c.numerator << " / " << c.denominator;
    }
    // window -> page: ((w - o) + s) * d / n; a zero numerator leaves the point unscaled.
    EXPECT_EQ(qv::wb::WindowToPage(100, 137, 0, 50, 100), -74);
    EXPECT_EQ(qv::wb::WindowToPage(10, 0, 5, 3, 1), 5);
    EXPECT_EQ(qv::wb::WindowToPage(-5, 0, 0, 2, 1), -2);
    EXPECT_EQ(qv::wb::WindowToPage(40, 10, 5, 0, 100), 35);
    // 333 * 76 / 100 = 253, less 20, is 233.
    EXPECT_EQ(qv::wb::PageToWindow(333, 20, 76, 100), 233);
}

TEST(CanvasZoom, PagePointIsClampedToOneAndRawPointKeepsTheOffsets)
{
    Canvas canvas(WB_TOOL_RECT, 50);
    // Window (10, 0) lies left of the page's offset of 137, and the result is clamped up to (1,
    // 1).
    EXPECT_EQ(canvas.model.PagePoint({10, 0}), (WBPoint{1, 1}));
    EXPECT_EQ(canvas.model.PagePoint({237, 100}), (WBPoint{200, 200}));
    // The raw point is unzoomed without taking away the offset 137: 237 * 2 = 474.
    EXPECT_EQ(canvas.model.RawPoint({237, 100}), (WBPoint{474, 200}));
}

struct FitCase {
    const char* name;
    LONG pageW, pageH;
    LONG cw, ch;
    int numerator;
    WBPoint offsets;
    WBSize zoomed;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitZoom : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitZoom, FitsAndCentres)
{
    const FitCase& c = GetParam();
    ST_WB_DRAW_SETTINGS settings;
    // A zero numerator in the settings makes the model fit the page to the window and centre it.
    settings.zoomNumerator = 0;
    FakeWindow window;
    window.client = {c.cw, c.ch};
    CWBCanvasModel model;
    model.Attach(&settings, &window);
    model.OpenRemote(1, c.pageW, c.pageH, 1, 0);
    EXPECT_EQ(model.ZoomNumerator(), c.numerator);
    EXPECT_EQ(model.ZoomDenominator(), 100);
    EXPECT_EQ(model.Offsets(), c.offsets);
    EXPECT_EQ(model.ZoomedPageSize(), c.zoomed);
    EXPECT_GE(window.pageChanges, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FitZoom,
    ::testing::Values(FitCase{"tall page scrolls vertically", 1050, 1280, 800, 600, 76, {1, 0}, {798, 972}},
                      FitCase{"wide page is centred", 1280, 1050, 800, 600, 57, {35, 1}, {729, 598}},
                      FitCase{"small page stays at 100", 300, 200, 800, 600, 100, {250, 200}, {300, 200}},
                      FitCase{"hidden window gives 100", 1050, 1280, 0, 0, 100, {0, 0}, {1050, 1280}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::to_string(info.index); });

TEST(CanvasZoom, ReceivedZoomChangesTheCanvasOnlyAndRefusesAZeroDenominator)
{
    Canvas canvas(WB_TOOL_RECT);
    // A received zoom changes the model's numerator only, not the settings. At 50/100 the page is
    // 525 wide, centred at (800 - 525) / 2 = 137.
    canvas.model.SetZoom(100, 50);
    EXPECT_EQ(canvas.model.ZoomNumerator(), 50);
    EXPECT_EQ(canvas.settings.zoomNumerator, 100);
    EXPECT_EQ(canvas.model.Offsets(), (WBPoint{137, 0}));
    // Only the low 16 bits of each value are used. A zero denominator is refused and leaves the
    // zoom at 50/100.
    canvas.model.SetZoom(0x10000 | 0, 75);  // low 16 bits: denominator 0
    EXPECT_EQ(canvas.model.ZoomNumerator(), 50);
    EXPECT_EQ(canvas.model.ZoomDenominator(), 100);
    canvas.model.SetZoom(0x10064, 0x1004B);  // 100 and 75 in the low words
    EXPECT_EQ(canvas.model.ZoomNumerator(), 75);
}

TEST(CanvasPages, SetCurrentPageRefusesOutsideAndCurrent)
{
    Canvas canvas(WB_TOOL_SELECT);
    canvas.PutRect(1, {100, 100, 200, 200});
    canvas.Click(150, 100);
    // The page already shown is refused, as are 2 and -1 on this two-page board.
    EXPECT_FALSE(canvas.model.SetCurrentPage(0));
    EXPECT_FALSE(canvas.model.SetCurrentPage(2));
    EXPECT_FALSE(canvas.model.SetCurrentPage(-1));
    EXPECT_TRUE(canvas.model.SetCurrentPage(1));
    // Switching to another page empties the selection.
    EXPECT_TRUE(canvas.model.Selection().empty());
    EXPECT_EQ(canvas.model.CurrentPage(), 1);
}

}  // namespace
