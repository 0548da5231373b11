// Drawing objects as the canvas uses them: creation with the mouse, hit tests, handles and
// cursors, moving, bounds and what they draw at 100 % and scaled.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "whiteboard/ArrowObj.h"
#include "whiteboard/IconObj.h"
#include "whiteboard/PencilObj.h"
#include "whiteboard/PolyObj.h"
#include "whiteboard/RectObj.h"
#include "whiteboard/RectfillObj.h"
#include "whiteboard/TextObj.h"
#include "whiteboard/tests/RecordingPainter.h"

namespace {

// Creates an object of the type with id 1 and gives it the box as given, without normalising it
// first.
std::unique_ptr<CDrawObj> Box(DWORD type, WBRect r)
{
    auto obj = CreateDrawObj(type, 1);
    obj->SetBox(r);
    return obj;
}

TEST(DrawObjCreate, RectangleDraggedUpLeftEndsNormalised)
{
    CRectObj rect(1);
    // The create calls answer 0 while the shape is still being made, 1 when it is finished and -1
    // when the object is not in creation.
    EXPECT_EQ(rect.CreateLButtonDown({110, 70}), 0);
    EXPECT_EQ(rect.CreateMouseMove({50, 40}), 0);
    EXPECT_EQ(rect.CreateLButtonUp({10, 20}), 1);
    // A box keeps eight points: corners at even indexes from 0 (top-left) to 4 (bottom-right), and
    // edge midpoints at the odd ones, so 1 is (60,20) and 7 is (10,45).
    ASSERT_EQ(rect.Points().size(), 8u);
    EXPECT_EQ(rect.Points()[0], (WBPoint{10, 20}));
    EXPECT_EQ(rect.Points()[4], (WBPoint{110, 70}));
    EXPECT_EQ(rect.Points()[1], (WBPoint{60, 20}));
    EXPECT_EQ(rect.Points()[7], (WBPoint{10, 45}));
    EXPECT_EQ(rect.CreateMouseMove({0, 0}), -1) << "not creating any more";
    EXPECT_EQ(rect.CreateRButtonDown({0, 0}), -1);
}

TEST(DrawObjCreate, LineKeepsDirection)
{
    auto line = CreateDrawObj(WB_OBJ_LINE, 1);
    line->CreateLButtonDown({100, 100});
    EXPECT_EQ(line->CreateLButtonUp({10, 5}), 1);
    EXPECT_EQ(line->Points(), (std::vector<WBPoint>{{100, 100}, {10, 5}}));
}

TEST(DrawObjCreate, PolygonNeedsTwoClicks)
{
    CPolyObj one(1);
    one.CreateLButtonDown({10, 10});
    one.CreateMouseMove({30, 30});
    // The right button ends a polygon. The mouse-move position is never added as a vertex, so a
    // single click leaves nothing to keep.
    EXPECT_EQ(one.CreateRButtonDown({30, 30}), -1) << "one click is discarded";

    CPolyObj two(2);
    two.CreateLButtonDown({10, 10});
    two.CreateLButtonDown({50, 10});
    two.CreateMouseMove({70, 70});
    EXPECT_EQ(two.CreateRButtonDown({70, 70}), 1);
    EXPECT_EQ(two.Points(), (std::vector<WBPoint>{{10, 10}, {50, 10}}));
    RecordingPainter painter;
    two.Draw(painter);
    EXPECT_EQ(painter.calls.back(), "line 10 10 50 10") << "two vertices draw as a line";
}

TEST(DrawObjCreate, PencilEndsAfter450PointsWithOneNotice)
{
    int notices = 0;
    // The notice hook is static for the class. It is reset at the end so later tests do not count
    // into this lambda.
    CPencilObj::SetTooLongNotice([&](const char* text, const char* caption) {
        ++notices;
        EXPECT_STREQ(text, "You are draw too long");
        EXPECT_STREQ(caption, "System Tip");
    });
    CPencilObj pencil(1);
    pencil.CreateLButtonDown({0, 0});
    // A move of (3,2) from the last point is within 5 pixels and is not kept. Each step of 6 in x
    // is kept until 450 points follow the first one; the answer then turns to 1 and the notice
    // fires once.
    EXPECT_EQ(pencil.CreateMouseMove({3, 2}), 0);
    EXPECT_EQ(pencil.Points().size(), 1u) << "within 5 pixels: dropped";
    int answer = 0;
    for (int i = 1; answer == 0 && i < 1000; ++i)
        answer = pencil.CreateMouseMove({i * 6, 0});
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(pencil.Points().size(), 451u);
    EXPECT_EQ(notices, 1);
    CPencilObj::SetTooLongNotice(nullptr);
}

TEST(DrawObjCreate, TextAndIconSteps)
{
    CTextObj text(1);
    // Text and icon are finished by their first left click, but they answer the right button
    // differently.
    EXPECT_EQ(text.CreateLButtonDown({1, 1}), 1);
    EXPECT_EQ(text.CreateMouseMove({1, 1}), 0);
    EXPECT_EQ(text.CreateRButtonDown({1, 1}), 1);
    CIconObj icon(2);
    EXPECT_EQ(icon.CreateLButtonDown({1, 1}), 1);
    EXPECT_EQ(icon.CreateRButtonUp({1, 1}), -1);
    // Placing at (100,100) gives a 32 by 32 box whose point lies 32 right of its left edge and 15
    // below its top.
    icon.Place(CIconObj::kPointerIconId, {100, 100});
    EXPECT_EQ(icon.Points()[0], (WBPoint{68, 85}));
    EXPECT_EQ(icon.Points()[4], (WBPoint{100, 117}));
    EXPECT_EQ(icon.HitTestHandle({68, 85}), -1) << "the icon cannot be resized";
    EXPECT_EQ(icon.GetHandleCursor(0), 0);
}

TEST(DrawObjHit, HandlesSquaresAreHalfOpen)
{
    auto rect = Box(WB_OBJ_RECT, {10, 20, 110, 70});
    // A handle hits in a square from 5 before the point up to, but not including, 5 after it:
    // (5,15) and (14,24) hit handle 0 at (10,20), while (15,20) misses.
    EXPECT_EQ(rect->HitTestHandle({5, 15}), 0);
    EXPECT_EQ(rect->HitTestHandle({14, 24}), 0);
    EXPECT_EQ(rect->HitTestHandle({15, 20}), -1);
    EXPECT_EQ(rect->HitTestHandle({60, 20}), 1);
    EXPECT_EQ(CRectObj(2).HitTestHandle({0, 0}), -1) << "no points";
}

TEST(DrawObjHit, PointTests)
{
    struct Case {
        const char* name;
        std::unique_ptr<CDrawObj> obj;
        WBPoint p;
        bool hit;
    };
    auto line = CreateDrawObj(WB_OBJ_LINE, 1);
    line->CreateLButtonDown({0, 0});
    line->CreateLButtonUp({100, 50});
    auto tri = std::make_unique<CPolyObj>(2);
    tri->CreateLButtonDown({0, 0});
    tri->CreateLButtonDown({100, 0});
    tri->CreateLButtonDown({0, 100});
    tri->CreateRButtonDown({0, 100});
    auto seg = std::make_unique<CPolyObj>(3);
    seg->CreateLButtonDown({0, 0});
    seg->CreateLButtonDown({100, 100});
    seg->CreateRButtonDown({0, 0});
    std::vector<Case> cases;
    cases.push_back({"line on", std::move(line), {50, 25}, true});
    cases.push_back({"rect inside", Box(WB_OBJ_RECT, {10, 20, 110, 70}), {50, 50}, true});
    cases.push_back({"rect outside", Box(WB_OBJ_RECT, {10, 20, 110, 70}), {200, 50}, false});
    // Given reversed, the box still hits inside, so hit tests do not depend on the edges' order.
    cases.push_back({"reversed rect inside", Box(WB_OBJ_RECTFILL, {110, 70, 10, 20}), {50, 50}, true});
    cases.push_back({"triangle inside", std::move(tri), {20, 20}, true});
    // (80,10) lies within the segment's bounds but far from the segment itself, so a two-vertex
    // polygon is tested as a segment.
    cases.push_back({"two-vertex polygon off its segment", std::move(seg), {80, 10}, false});
    for (auto& c : cases)
        EXPECT_EQ(c.obj->HitTest(c.p) != 0, c.hit) << c.name;

    CPolyObj tri2(4);
    tri2.CreateLButtonDown({0, 0});
    tri2.CreateLButtonDown({100, 0});
    tri2.CreateLButtonDown({0, 100});
    tri2.CreateRButtonDown({0, 100});
    EXPECT_FALSE(tri2.HitTest({90, 90})) << "in the bounds but outside the triangle";
    EXPECT_FALSE(tri2.IntersectsRect({80, 80, 95, 95}));
    EXPECT_TRUE(tri2.IntersectsRect({10, 10, 20, 20}));
    // The triangle's own bounds lie wholly inside this rectangle, which counts as an intersection.
    EXPECT_TRUE(tri2.IntersectsRect({-10, -10, 200, 200})) << "bounds inside the rectangle";
}

TEST(DrawObjHit, SegmentTestWalksTheLine)
{
    struct Case {
        WBPoint a, b;
        int width;
        WBRect r;
        bool hit;
    } cases[] = {
        {{0, 0}, {100, 50}, 1, {49, 23, 51, 27}, true},      {{0, 0}, {100, 50}, 1, {49, 40, 51, 45}, false},
        {{0, 0}, {100, 50}, 20, {49, 32, 51, 34}, true},     {{0, 0}, {0, 100}, 1, {-1, 50, 1, 52}, true},
        {{0, 0}, {10, 100}, 1, {4, 49, 6, 51}, true},        {{0, 0}, {100, 50}, 1, {-10, -10, 200, 200}, true},
        {{0, 0}, {100, 50}, 1, {300, 300, 310, 310}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDrawObj::SegmentTouchesRect(c.a, c.b, c.width, c.r), c.hit)
            << c.r.left << "," << c.r.top << " w" << c.width;
    }
}

TEST(DrawObjHandles, BoxHandlesAndCursors)
{
    auto rect = Box(WB_OBJ_RECT, {10, 20, 110, 70});
    // Cursors by handle index: corners 0 and 4 take 4, corners 2 and 6 take 5, midpoints 1 and 5
    // take 2, midpoints 3 and 7 take 3. Index 8 is no handle and answers 0.
    const int expected[8] = {4, 2, 5, 3, 4, 2, 5, 3};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rect->GetHandleCursor(i), expected[i]) << i;
    EXPECT_EQ(rect->GetHandleCursor(8), 0);
    // Handle 2 moves the top edge and the right edge: 20 - 10 = 10 and 110 + 10 = 120. Handle 6
    // moves the left edge to 10 - 50 = -40.
    rect->MoveHandle(2, {10, -10});
    EXPECT_EQ(rect->Points()[0], (WBPoint{10, 10}));
    EXPECT_EQ(rect->Points()[4], (WBPoint{120, 70}));
    rect->MoveHandle(6, {-50, 0});
    EXPECT_EQ(rect->Points()[0].x, -40);
    EXPECT_EQ(rect->GetHandleCursor(0), 4);
    // Handle 4 pulls the right edge from 120 to -80, past the left edge at -40, which swaps the
    // corner cursors.
    rect->MoveHandle(4, {-200, 0});
    EXPECT_EQ(rect->GetHandleCursor(0), 5) << "a flipped box turns its corner cursors";
    auto line = CreateDrawObj(WB_OBJ_LINE, 2);
    line->CreateLButtonDown({0, 0});
    line->CreateLButtonUp({5, 5});
    EXPECT_EQ(line->GetHandleCursor(1), 4);
    line->MoveHandle(1, {10, 0});
    EXPECT_EQ(line->Points()[1], (WBPoint{15, 5}));
}

TEST(DrawObjHandles, TextTakesItsFontHeightFromTheBox)
{
    CTextObj text(1);
    text.SetBox({10, 20, 110, 50});
    // Handle 2 moves the top from 20 to -10, so the box is 60 high, and the font height becomes
    // 60.
    text.MoveHandle(2, {0, -30});
    LOGFONTA font;
    text.GetFont(&font);
    EXPECT_EQ(font.lfHeight, 60);
}

TEST(DrawObjBounds, BoundsAndInvalidArea)
{
    auto rect = Box(WB_OBJ_RECT, {10, 20, 110, 70});
    WBRect b;
    ASSERT_TRUE(rect->GetBounds(&b));
    // Bounds are the box grown by 1 on each side.
    EXPECT_EQ(b, (WBRect{9, 19, 111, 71}));
    // The bounds, what the 1-pixel pen draws past them, and 10 more.
    WBRect inv;
    rect->GetInvalidRect(&inv);
    // The invalid area is the bounds grown by 11 more: 9 - 11 = -2, 19 - 11 = 8, 111 + 11 = 122,
    // 71 + 11 = 82.
    EXPECT_EQ(inv, (WBRect{-2, 8, 122, 82}));
    rect->Offset({100, 0});
    rect->GetInvalidRect(&inv);
    EXPECT_EQ(inv, (WBRect{-2, 8, 222, 82})) << "old and new place together";
    EXPECT_FALSE(CRectObj(2).GetBounds(&b));
    // An arrow's head reaches 20 pen widths back from its tip, past a short arrow's tail.
    CArrowObj arrow(3);
    arrow.SetPenWidth(4);
    arrow.CreateLButtonDown({300, 300});
    arrow.CreateLButtonUp({310, 305});
    arrow.GetInvalidRect(&inv);
    // With pen width 4 the head reaches 80 back from the tip at (310,305), past the tail at
    // (300,300).
    EXPECT_LE(inv.left, 310 - 80);
    EXPECT_LE(inv.top, 305 - 80);
}

TEST(DrawObjDraw, WhatEachShapeDraws)
{
    struct Case {
        DWORD type;
        std::vector<std::string> calls;
    } cases[] = {
        {WB_OBJ_RECT,
         {"pen 0 1 255", "line 10 20 110 20", "line 10 20 10 70", "line 110 70 110 20", "line 110 70 10 70"}},
        {WB_OBJ_RECTFILL, {"pen 0 1 255", "brush 0 255", "origin 2 4", "rect 10 20 110 70"}},
        {WB_OBJ_ROUNDRECTFILL, {"pen 0 1 255", "brush 0 255", "origin 2 4", "roundrect 10 20 110 70 20 10"}},
        {WB_OBJ_ELLIPSE, {"pen 0 1 255", "arc 10 20 110 70 60 45 60 45"}},
        {WB_OBJ_ELLIPSEFILL, {"pen 0 1 255", "brush 0 255", "origin 2 4", "ellipse 10 20 110 70"}},
    };
    for (const auto& c : cases) {
        auto obj = Box(c.type, {10, 20, 110, 70});
        const COLORREF red = 0xFF;
        obj->SetColor(&red);
        RecordingPainter painter;
        obj->Draw(painter);
        EXPECT_EQ(painter.calls, c.calls) << c.type;
    }
}

TEST(DrawObjDraw, RoundRectOutline)
{
    auto obj = Box(WB_OBJ_ROUNDRECT, {0, 0, 100, 50});
    RecordingPainter painter;
    obj->Draw(painter);
    // The outline of the round rectangle is four straight edges cut short by half a 20 by 10
    // corner (10 in x, 5 in y), then one arc in each corner's cell.
    const std::vector<std::string> expected = {"pen 0 1 0",
                                               "line 10 0 90 0",
                                               "line 10 50 90 50",
                                               "line 0 5 0 45",
                                               "line 100 5 100 45",
                                               "arc 0 0 20 10 11 0 0 6",
                                               "arc 80 0 100 10 100 6 89 0",
                                               "arc 80 40 100 50 89 50 100 44",
                                               "arc 0 40 20 50 0 44 11 50"};
    EXPECT_EQ(painter.calls, expected);
}

TEST(DrawObjDraw, ScaledDrawAndHandles)
{
    auto obj = Box(WB_OBJ_RECTFILL, {10, 20, 110, 70});
    obj->SetFillStyle(3);
    RecordingPainter painter;
    painter.viewport = {-14, 0};
    // At 50/100 the box halves to 5 10 55 35. The origin -1 2 matches (5 - 14) % 8 and 10 % 8
    // under C++ remainder, with the viewport's x of -14.
    obj->DrawScaled(painter, 50, 100);
    EXPECT_EQ(painter.calls, (std::vector<std::string>{"pen 0 1 0", "brush 3 0", "origin -1 2", "rect 5 10 55 35"}));
    painter.calls.clear();
    obj->DrawScaled(painter, 50, 0);
    EXPECT_TRUE(painter.calls.empty()) << "denominator 0 draws nothing";
    // Handles scale with the drawing: at 200/100 handle 0 sits at (20,40) and its square grows to
    // 10 around it. Unscaled, the square is 5 around (10,20).
    obj->DrawHandlesScaled(painter, 200, 100);
    EXPECT_EQ(painter.calls.front(), "invert 10 30 30 50");
    painter.calls.clear();
    obj->DrawHandles(painter);
    EXPECT_EQ(painter.calls.size(), 8u);
    EXPECT_EQ(painter.calls.front(), "invert 5 15 15 25");
}

TEST(DrawObjDraw, UnknownStylesDrawNothing)
{
    // Pen style 5 and fill style 7 are outside the styles drawn, so neither the outline lines nor
    // the filled rectangle may appear.
    auto pen5 = Box(WB_OBJ_RECT, {0, 0, 10, 10});
    pen5->SetPenStyle(5);
    auto fill7 = Box(WB_OBJ_RECTFILL, {0, 0, 10, 10});
    fill7->SetFillStyle(7);
    RecordingPainter painter;
    pen5->Draw(painter);
    fill7->DrawScaled(painter, 1, 1);
    for (const auto& call : painter.calls)
        EXPECT_EQ(call.rfind("rect", 0), std::string::npos) << call;
    EXPECT_EQ(std::count_if(painter.calls.begin(), painter.calls.end(),
                            [](const std::string& s) { return s.rfind("line", 0) == 0; }),
              0);
}

TEST(DrawObjDraw, ArrowHead)
{
    CArrowObj arrow(1);
    arrow.CreateLButtonDown({0, 0});
    arrow.CreateLButtonUp({100, 0});
    RecordingPainter painter;
    arrow.Draw(painter);
    // L = 20, corners at 100 - 20 cos(-/+0.196), 0 - 20 sin(-/+0.196).
    EXPECT_EQ(painter.calls,
              (std::vector<std::string>{"pen 0 1 0", "brush 0 0", "line 0 0 81 0", "polygon 81,3;81,-3;100,0"}));

    CArrowObj back(2);
    back.CreateLButtonDown({100, 0});
    back.CreateLButtonUp({0, 0});
    painter.calls.clear();
    back.Draw(painter);
    EXPECT_EQ(painter.calls.back(), "polygon 19,3;19,-3;0,0") << "the head stays at the second point";

    CArrowObj dot(3);
    dot.CreateLButtonDown({5, 5});
    dot.CreateLButtonUp({5, 5});
    painter.calls.clear();
    dot.Draw(painter);
    // Tail and tip at one point leave no direction, so only the shaft is drawn.
    EXPECT_EQ(painter.calls, (std::vector<std::string>{"pen 0 1 0", "brush 0 0", "line 5 5 5 5"}))
        << "zero length: no head";
}

TEST(DrawObjDraw, TextWithoutAFontHeightTakesTheBoxsShareOfEachLine)
{
    CTextObj text(1);
    text.SetBox({0, 0, 100, 64});
    text.SetText("ab\r\ncd\r\n");
    RecordingPainter painter;
    text.Draw(painter);
    // Neither CR is the last character: three lines share the 60 pixels, and the stand-in
    // font's three lines of 20 fit the 60 left inside the margins.
    EXPECT_EQ(painter.calls.back(), "text 2 2 0 0 100 64 ab\r\ncd\r\n -20 0");
    painter.calls.clear();
    text.DrawScaled(painter, 50, 100);
    // At 50/100 the box, margins and derived height all halve: margins 1, box 50 by 32, height 10.
    EXPECT_EQ(painter.calls.back(), "text 1 1 0 0 50 32 ab\r\ncd\r\n -10 0");
}

// The height a text is drawn at, from what its record carries: the font's height where the
// box holds the text, less where it does not (whichever side runs out first), the same on a
// member that reads the record.
struct TextFitCase {
    const char* name;
    WBRect box;
    LONG fontHeight;
    const char* text;
    LONG drawn;  // the height drawn at 100 %
    LONG half;   // and at 50 %: that height halved to whole pixels, where the halved text fits
};

const TextFitCase kTextFitCases[] = {
    // Stand-in font: a byte is half the height wide, a line the height high; 2 margins each side.
    {"room to spare", {10, 10, 210, 50}, -15, "abcd", 15, 8},
    {"a positive height counts alike", {10, 10, 210, 50}, 15, "abcd", 15, 8},
    {"too narrow: 40 bytes in 96", {0, 0, 100, 40}, -15, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 4, 2},
    {"too low: three lines in 36", {0, 0, 300, 40}, -15, "a\r\nb\r\nc", 12, 6},
    {"exactly the text and margins", {0, 0, 34, 19}, -15, "abcd", 15, 8},
    {"one pixel short", {0, 0, 33, 19}, -15, "abcd", 14, 7},
    {"nothing fits: drawn at 1 and cut", {0, 0, 3, 3}, -15, "abcd", 1, 1},
    {"a stretched box draws no taller than the limit", {0, 0, 100000, 100000}, -100000, "a", 1024, 512},
};

class DrawObjTextFit : public ::testing::TestWithParam<TextFitCase> {};

TEST_P(DrawObjTextFit, HeightFromTheRecord)
{
    const TextFitCase& c = GetParam();
    CTextObj text(1);
    text.SetBox(c.box);
    LOGFONTA font{};
    font.lfHeight = c.fontHeight;
    text.SetFont(&font);
    text.SetText(c.text);
    std::vector<BYTE> body(text.Pack(nullptr, 0));
    // The test packs and unpacks the text so the height comes only from what the record carries,
    // and both objects must draw alike.
    ASSERT_EQ(text.Pack(body.data(), static_cast<DWORD>(body.size())), body.size());
    CTextObj received(2);
    ASSERT_TRUE(received.Unpack(body.data(), static_cast<DWORD>(body.size())));
    for (const CTextObj* obj : {&text, &received}) {
        RecordingPainter painter;
        obj->Draw(painter);
        ASSERT_FALSE(painter.calls.empty());
        EXPECT_EQ(painter.calls.back(), "text " + std::to_string(c.box.left + 2) + " " + std::to_string(c.box.top + 2) +
                                            " " + std::to_string(c.box.left) + " " + std::to_string(c.box.top) + " " +
                                            std::to_string(c.box.right) + " " + std::to_string(c.box.bottom) + " " +
                                            c.text + " " + std::to_string(-c.drawn) + " 0");
        painter.calls.clear();
        obj->DrawScaled(painter, 50, 100);
        ASSERT_FALSE(painter.calls.empty());
        const std::string& call = painter.calls.back();
        // The last two fields of the scaled call are the height and 0; searching back from three
        // characters before the end finds the space before the height.
        EXPECT_EQ(call.substr(call.rfind(' ', call.size() - 3) + 1), std::to_string(-c.half) + " 0") << call;
    }
}

// Test names may hold only letters, digits and underscores, so every other character of a case
// name becomes an underscore.
INSTANTIATE_TEST_SUITE_P(Cases, DrawObjTextFit, ::testing::ValuesIn(kTextFitCases),
                         [](const ::testing::TestParamInfo<TextFitCase>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(DrawObjDraw, TextFitIsMeasuredOnceWhenTheFontsHeightFits)
{
    CTextObj text(1);
    text.SetBox({0, 0, 200, 40});
    LOGFONTA font{};
    font.lfHeight = -15;
    text.SetFont(&font);
    text.SetText("abcd");
    RecordingPainter painter;
    text.Draw(painter);
    EXPECT_EQ(painter.measured, 1);
}

// The fit finds the largest height that fits, as a bisection of every height from 1 to the
// cap does (so members agree whatever search their client runs), for extents that grow in
// step with the height, in steps, with flat runs, or jump; a text that does not fit at its
// own height is most often settled in three measures, never in more than a bisection's
// count and three; and a cheaper least size spares whole measures.
TEST(DrawObjTextFitSearch, LargestHeightThatFitsInFewMeasures)
{
    struct Extent {
        const char* name;
        std::function<WBSize(int, int)> at;  // (height, variant)
    };
    const Extent kExtents[] = {
        {"in step",
         [](int h, int v) {
             return WBSize{h * (3 + v % 9), h * (1 + v % 3)};
         }},
        {"in step with margins",
         [](int h, int v) {
             return WBSize{h * (4 + v % 5) + 7, (h * 5 + 3) / 4 + v % 4};
         }},
        {"whole-pixel steps",
         [](int h, int v) {
             return WBSize{(h * (13 + v % 7) + 5) / 6, h + h / 3};
         }},
        {"flat runs",
         [](int h, int v) {
             return WBSize{(h / (2 + v % 3)) * 20, (h / 4) * 9};
         }},
        {"a jump",
         [](int h, int v) {
             return WBSize{h * 6 + (h > 5 + v % 20 ? 90 : 0), h};
         }},
    };
    int settledInThree = 0, notAtCap = 0, wholeSaved = 0;
    for (const Extent& extent : kExtents) {
        for (int v = 0; v < 40; ++v) {
            for (const WBSize room :
                 {WBSize{120, 30}, WBSize{37, 200}, WBSize{500, 11}, WBSize{0, 0}, WBSize{-5, 40}, WBSize{2000, 900}}) {
                for (const int cap : {1, 2, 15, 16, 40, 200, 5000}) {
                    int measures = 0, whole = 0;
                    // The second argument is the cheaper least size; nullptr runs the search with
                    // the whole measure only.
                    const int fitted = CTextObj::FitHeight(room, cap,
                                                           {[&](int h) {
                                                                ++measures;
                                                                return extent.at(h, v);
                                                            },
                                                            nullptr});
                    // With a smaller size to rule heights out first (the ink left off): the
                    // same answer, with fewer heights measured whole.
                    const auto least = [&](int h) {
                        // The least size is never above the whole one, so a height it rules out
                        // surely does not fit, and the answer must not change.
                        const WBSize e = extent.at(h, v);
                        return WBSize{std::max(0, e.cx - v % 4), std::max(0, e.cy - v % 3)};
                    };
                    EXPECT_EQ(CTextObj::FitHeight(room, cap,
                                                  {[&](int h) {
                                                       ++whole;
                                                       return extent.at(h, v);
                                                   },
                                                   least}),
                              fitted);
                    wholeSaved += measures - whole;
                    // The expected answer is checked against every height from 1 to the smaller of
                    // cap and kMaxTextHeight. It stays 1 when nothing fits, as with the zero and
                    // negative rooms.
                    const int top = std::min(cap, CTextObj::kMaxTextHeight);
                    int largest = 1;
                    for (int h = 1; h <= top; ++h) {
                        const WBSize e = extent.at(h, v);
                        if (e.cx <= room.cx && e.cy <= room.cy)
                            largest = h;
                    }
                    const std::string where = std::string(extent.name) + " variant " + std::to_string(v) + " room " +
                                              std::to_string(room.cx) + "x" + std::to_string(room.cy) + " cap " +
                                              std::to_string(cap);
                    ASSERT_EQ(fitted, largest) << where;
                    // Bisection gets the least count whose power covers top: for top 200, 2^7 =
                    // 128 falls short and 2^8 = 256 does not, so 9 measures, and the search may
                    // take up to 12.
                    int bisection = 1;
                    while ((1 << (bisection - 1)) < top)
                        ++bisection;
                    EXPECT_LE(measures, bisection + 3) << where;
                    if (fitted != top) {
                        ++notAtCap;
                        settledInThree += measures <= 3;
                    }
                }
            }
        }
    }
    // More than 60 % of the cases that stop below the top must settle within three measures, and
    // the least size must save more whole measures in all than there are such cases.
    EXPECT_GT(settledInThree * 10, notAtCap * 6) << settledInThree << " of " << notAtCap;
    EXPECT_GT(wholeSaved, notAtCap);
}

// A text box is measured when it is first drawn and after a change that can move its
// height (its text, font or box, or the zoom), never at a repaint, and what it draws after
// a change is what a box made that way draws.
struct TextChangeCase {
    const char* name;
    std::function<void(CTextObj&)> change;  // nothing: a plain repaint
    // A numerator other than 100 draws scaled over 100.
    int numerator = 100;
};

const TextChangeCase kTextChangeCases[] = {
    {"repaint", nullptr},
    {"repaint_zoomed", nullptr, 50},
    {"longer_text", [](CTextObj& t) { t.SetText("abcdefghijklmnopqrstuvwxyz"); }},
    {"more_lines", [](CTextObj& t) { t.SetText("ab\r\ncd\r\nef"); }},
    {"narrower_box",
     [](CTextObj& t) {
         t.SetBox({0, 0, 20, 40});
     }},
    {"box_dragged_lower",
     [](CTextObj& t) {
         t.MoveHandle(5, {0, -25});
     }},
    {"smaller_font",
     [](CTextObj& t) {
         LOGFONTA font{};
         font.lfHeight = -9;
         t.SetFont(&font);
     }},
    {"box_moved",
     [](CTextObj& t) {
         t.Offset({30, 40});
     }},
};

class DrawObjTextRepaint : public ::testing::TestWithParam<TextChangeCase> {};

std::unique_ptr<CTextObj> FittedText()
{
    auto text = std::make_unique<CTextObj>(1);
    // At -15 the 8 bytes need 60 by 15, within the 116 by 36 left inside the margins, so the
    // font's own height fits.
    text->SetBox({0, 0, 120, 40});
    LOGFONTA font{};
    font.lfHeight = -15;
    text->SetFont(&font);
    text->SetText("abcdefgh");
    return text;
}

void DrawAt(const CTextObj& text, RecordingPainter& painter, int numerator)
{
    if (numerator == 100)
        text.Draw(painter);
    else
        text.DrawScaled(painter, numerator, 100);
}

TEST_P(DrawObjTextRepaint, MeasuredOnlyAfterAChange)
{
    const TextChangeCase& c = GetParam();
    auto text = FittedText();
    RecordingPainter painter;
    // Both scales are drawn first so each has been measured before the change. The painter's
    // measure count then accumulates across all later draws.
    text->Draw(painter);
    text->DrawScaled(painter, 50, 100);
    ASSERT_GT(painter.measured, 0);
    if (c.change)
        c.change(*text);
    const int before = painter.measured;
    painter.calls.clear();
    DrawAt(*text, painter, c.numerator);
    if (!c.change) {
        EXPECT_EQ(painter.measured, before) << "a repaint measures nothing";
    }
    // A box made as the changed one is, drawn for the first time.
    CTextObj fresh(2);
    // A copy drawn for the first time gives the calls the changed box must repeat, so a stale
    // cached height would show as a difference.
    fresh.CopyFrom(*text);
    RecordingPainter first;
    DrawAt(fresh, first, c.numerator);
    EXPECT_EQ(painter.calls, first.calls);
    const int after = painter.measured;
    DrawAt(*text, painter, c.numerator);
    EXPECT_EQ(painter.measured, after) << "measured once after the change";
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawObjTextRepaint, ::testing::ValuesIn(kTextChangeCases),
                         [](const ::testing::TestParamInfo<TextChangeCase>& info) { return info.param.name; });

TEST(DrawObjCopy, CopyKeepsOwnId)
{
    auto a = Box(WB_OBJ_RECTFILL, {1, 2, 3, 4});
    a->SetFillStyle(4);
    a->SetText("x");
    CRectfillObj b(99);
    // CopyFrom takes the fill style and points but the copy keeps its own id 99.
    b.CopyFrom(*a);
    EXPECT_EQ(b.GetId(), 99);
    EXPECT_EQ(b.GetFillStyle(), 4);
    EXPECT_EQ(b.Points(), a->Points());
}

}  // namespace
