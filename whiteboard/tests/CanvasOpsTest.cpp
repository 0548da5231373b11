// Canvas operations between members: the bytes a change produces and a peer's pages
// after applying them, plus the fitting zoom.

#include <gtest/gtest.h>

#include "whiteboard/RectObj.h"
#include "whiteboard/WBCanvasOps.h"
#include "whiteboard/WBZoom.h"

namespace {

// Builds a fresh rectangle on each call, with id 0x12345678, colour 0xFF and box (10,20)-(110,70),
// so a test can compare what a peer rebuilt against an independent copy's points.
std::unique_ptr<CDrawObj> RedRect()
{
    auto rect = std::make_unique<CRectObj>(0x12345678);
    const COLORREF red = 0x000000FF;
    rect->SetColor(&red);
    rect->SetBox({10, 20, 110, 70});
    return rect;
}

TEST(CanvasOps, AddObjectBytesAndApply)
{
    // The record targets page 0; the whole byte vector must match the literal table below.
    const auto op = CWBCanvasOps::BuildAddObject(0, *RedRect());
    const std::vector<BYTE> expected = {1,    1, 0, 0,    0,    31,   0,            // add, one record, L = 22 + 9
                                        0,    0, 3, 0x78, 0x56, 0x34, 0x12, 22, 0,  // page 0, rectangle, id, b
                                        0xFF, 0, 0, 0,    0,    1,    10,   0,  0, 0, 20,
                                        0,    0, 0, 110,  0,    0,    0,    70, 0, 0, 0};
    EXPECT_EQ(op, expected);

    // Two empty pages, so page 0 is inside the document and page 1 stays empty.
    std::vector<CWBPage> pages(2);
    const auto result = CWBCanvasOps::Apply(pages, op.data(), op.size());
    EXPECT_TRUE(result.applied);
    ASSERT_EQ(pages[0].Objects().size(), 1u);
    const CDrawObj& got = *pages[0].Objects()[0];
    EXPECT_EQ(got.GetId(), 0x12345678);
    EXPECT_EQ(got.GetType(), static_cast<DWORD>(WB_OBJ_RECT));
    EXPECT_EQ(got.GetColor(), 0xFFu);
    EXPECT_EQ(got.Points(), RedRect()->Points());
    // pagesTouched lists only the page index the record changed.
    EXPECT_EQ(result.pagesTouched, std::vector<WORD>{0});
}

TEST(CanvasOps, AddReadsWhatTheLengthHolds)
{
    auto op = CWBCanvasOps::BuildAddObject(1, *RedRect());
    // Apply still adds exactly one object, so the parser walks the bytes the length field covers
    // rather than trusting the count.
    op[1] = 2;  // the count says two, the length holds one
    std::vector<CWBPage> pages(2);
    CWBCanvasOps::Apply(pages, op.data(), op.size());
    EXPECT_EQ(pages[1].Objects().size(), 1u);

    // Page 5 lies outside a two-page document: the record changes nothing, so the total stays at
    // the one object added above.
    auto far = CWBCanvasOps::BuildAddObject(5, *RedRect());
    CWBCanvasOps::Apply(pages, far.data(), far.size());
    EXPECT_EQ(pages[0].Objects().size() + pages[1].Objects().size(), 1u) << "page outside the document";

    auto bad = CWBCanvasOps::BuildAddObject(0, *RedRect());
    // With L at 30 instead of 31, Apply reports the record as not applied and page 0 gains
    // nothing.
    bad[5] = 30;  // L one short of the size
    EXPECT_FALSE(CWBCanvasOps::Apply(pages, bad.data(), bad.size()).applied);
    EXPECT_TRUE(pages[0].Objects().empty());
}

TEST(CanvasOps, DeleteMoveResize)
{
    std::vector<CWBPage> pages(2);
    pages[1].AddObject(RedRect());
    // Id 42 is not on page 1, so the delete applies without removing anything; one id makes a
    // 9-byte message.
    const auto none = CWBCanvasOps::BuildDelete(1, {42});
    EXPECT_EQ(none.size(), 9u);
    CWBCanvasOps::Apply(pages, none.data(), none.size());
    EXPECT_EQ(pages[1].Objects().size(), 1u) << "unknown id changes nothing";

    // A move by (5,-5) shifts the first point (10,20) to (15,15).
    const auto move = CWBCanvasOps::BuildMove(1, 5, -5, {0x12345678});
    EXPECT_EQ(move.size(), 17u);
    const auto moved = CWBCanvasOps::Apply(pages, move.data(), move.size());
    EXPECT_EQ(moved.pagesTouched, std::vector<WORD>{1});
    EXPECT_EQ(pages[1].Objects()[0]->Points()[0], (WBPoint{15, 15}));

    // Point 4 of the moved box sits at (115,65); adding (10,10) gives (125,75).
    const auto resize = CWBCanvasOps::BuildResize(1, 0x12345678, 4, 10, 10);
    EXPECT_EQ(resize.size(), 17u);
    CWBCanvasOps::Apply(pages, resize.data(), resize.size());
    EXPECT_EQ(pages[1].Objects()[0]->Points()[4], (WBPoint{125, 75}));

    auto shortMove = move;
    // One byte short of a complete move, so Apply refuses the whole message.
    shortMove.pop_back();
    EXPECT_FALSE(CWBCanvasOps::Apply(pages, shortMove.data(), shortMove.size()).applied);

    const auto del = CWBCanvasOps::BuildDelete(1, {0x12345678});
    CWBCanvasOps::Apply(pages, del.data(), del.size());
    EXPECT_TRUE(pages[1].Objects().empty());
    EXPECT_EQ(CWBCanvasOps::BuildScroll(0, 1, 2, 3, 4).size(), 11u);
    EXPECT_EQ(CWBCanvasOps::BuildPointer(0, 1, 2, {3, 4}).size(), CWBCanvasOps::kPointerSize);
}

TEST(CanvasOps, FitZoom)
{
    // 800 * 100 / 1050 truncates to 76, and 800 * 100 / 1600 gives 50; a page smaller than the
    // view stays at 100.
    EXPECT_EQ(qv::wb::FitZoomNumerator(800, 600, 1050, 1280), 76);
    EXPECT_EQ(qv::wb::FitZoomNumerator(800, 600, 400, 300), 100) << "never above 100";
    EXPECT_EQ(qv::wb::FitZoomNumerator(800, 600, 1600, 1000), 50);
}

}  // namespace
