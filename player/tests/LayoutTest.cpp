// The layout modes' rectangles and the recorded layout-state formats, as tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/LayoutGeometry.h"
#include "player/RecordedLayoutState.h"

namespace {

// Only the client and recorded-area sizes are set; every other field keeps its default. The
// default area of 800 x 600 is 4:3.
CLayoutGeometry::Input In(int w, int h, int aw = 800, int ah = 600)
{
    CLayoutGeometry::Input in;
    in.clientWidth = w;
    in.clientHeight = h;
    in.areaWidth = aw;
    in.areaHeight = ah;
    return in;
}

// The cells array has a fixed size, so empty rectangles mark the cells a mode does not use.
int CountCells(const CLayoutGeometry& g)
{
    int n = 0;
    for (const PlayerRect& r : g.cells)
        n += r.Empty() ? 0 : 1;
    return n;
}

TEST(LayoutGeometry, MarginsKeepTheRecordedAspect)
{
    struct Row {
        int w, h, aw, ah, mX, mY;
    };
    // Take 1205 x 600 with an 800 x 600 area: the 205-pixel strip leaves 1000 x 600, and the area
    // scaled to 600 high is 800 wide, so 200 pixels spare give mX 100. At 1000 x 600 the grid is
    // 795 wide, its 4:3 height 795 * 600 / 800 = 596, so (600 - 596) / 2 gives mY 2.
    const Row rows[] = {
        {1005, 600, 800, 600, 0, 0}, {1000, 600, 800, 600, 0, 2}, {1205, 600, 800, 600, 100, 0},
        {1205, 600, 0, 600, 0, 0},   {1205, 600, 800, 0, 0, 0},  // no area yet: no division by zero
    };
    for (const Row& r : rows) {
        CLayoutGeometry g;
        g.ComputeMargins(In(r.w, r.h, r.aw, r.ah));
        EXPECT_EQ(g.mX, r.mX) << r.w << "x" << r.h;
        EXPECT_EQ(g.mY, r.mY) << r.w << "x" << r.h;
        // The strip is 205 wide from mX and runs from mY down to h - mY, so it follows the margins
        // in both directions.
        EXPECT_EQ(g.strip, (PlayerRect{r.mX, r.mY, r.mX + 205, r.h - r.mY}));
    }
}

TEST(LayoutGeometry, ModesPlaceMainAndCells)
{
    // 1205 x 600 with an 800 x 600 area: mX 100, the grid 800 x 600 from x 305.
    struct Row {
        int mode;
        PlayerRect main;
        int cells;
        int probe;  // a small cell to check
        PlayerRect probeRect;
    };
    // Each row gives the main rectangle, the number of non-empty cells and one probe cell. Mode 1
    // puts three cells around a 400 x 300 main. Mode 7's probe lies in the strip at x 100 to 305.
    // Mode 8 splits 800 into thirds of 266, so its last cell ends at 1103, not 1105.
    const Row rows[] = {
        {0, {305, 0, 1105, 600}, 0, 0, {}},
        {1, {305, 0, 705, 300}, 3, 2, {705, 300, 1105, 600}},
        {2, {305, 0, 905, 600}, 4, 3, {905, 450, 1105, 600}},
        {3, {305, 0, 837, 400}, 5, 4, {305, 400, 571, 600}},
        {4, {305, 0, 905, 450}, 7, 6, {305, 450, 505, 600}},
        {5, {305, 150, 705, 450}, 9, 0, {705, 150, 1105, 450}},
        {6, {505, 150, 905, 450}, 12, 7, {905, 300, 1105, 450}},
        {7, {305, 0, 1105, 600}, 2, 1, {100, 153, 305, 306}},
        {8, {305, 0, 571, 200}, 8, 7, {837, 400, 1103, 600}},
        {9, {305, 0, 505, 150}, 15, 14, {905, 450, 1105, 600}},
        {10, {305, 0, 837, 600}, 3, 2, {837, 400, 1103, 600}},
        {11, {305, 150, 705, 450}, 1, 0, {705, 150, 1105, 450}},
    };
    for (const Row& r : rows) {
        CLayoutGeometry g;
        ASSERT_TRUE(g.Compute(r.mode, In(1205, 600)));
        EXPECT_EQ(g.main, r.main) << "mode " << r.mode;
        EXPECT_EQ(CountCells(g), r.cells) << "mode " << r.mode;
        EXPECT_EQ(g.cells[static_cast<std::size_t>(r.probe)], r.probeRect) << "mode " << r.mode;
    }
    CLayoutGeometry g;
    // A mode past the last one in the table is refused.
    EXPECT_FALSE(g.Compute(12, In(1205, 600)));
}

TEST(LayoutGeometry, EdgesOfTheModes)
{
    CLayoutGeometry g;
    // Mode 9's bottom row reaches the client bottom although 602 is not divisible by 4.
    ASSERT_TRUE(g.Compute(9, In(1005, 602, 0, 0)));
    // 602 / 4 rows gives 150, so row three ends at 450. The bottom row takes the 2 remaining
    // pixels and ends at 602.
    for (int k = 11; k < 15; ++k)
        EXPECT_EQ(g.cells[static_cast<std::size_t>(k)].bottom, 602);
    EXPECT_EQ(g.cells[10].bottom, 450);
    // Mode 7 turns member video into the shared screen; cells 0 and 1 sit in the strip.
    ASSERT_TRUE(g.Compute(7, In(1205, 600)));
    // In this mode the content is always 4, whatever content the input gave.
    EXPECT_EQ(g.content, 4);
    // The two strip cells are 153 high each, and the strip proper starts below them at 2 * 153 =
    // 306.
    EXPECT_EQ(g.cells[0], (PlayerRect{100, 0, 305, 153}));
    EXPECT_EQ(g.strip, (PlayerRect{100, 306, 305, 600}));
    // Below 306 pixels the two cells end with the strip and the strip is left empty.
    ASSERT_TRUE(g.Compute(7, In(1205, 200, 0, 0)));
    // With a zero area there is no margin. Cell 1 is cut at the client's bottom of 200.
    EXPECT_EQ(g.cells[0], (PlayerRect{0, 0, 205, 153}));
    EXPECT_EQ(g.cells[1], (PlayerRect{0, 153, 205, 200}));
    EXPECT_TRUE(g.strip.Empty());
    // A very wide area on a low window: the letterbox leaves no height, nor do the cells.
    ASSERT_TRUE(g.Compute(7, In(1424, 402, 65535, 1)));
    // A 65535 x 1 area scaled to 1424 wide rounds to no height, so the margin takes half of 402,
    // which is 201.
    EXPECT_EQ(g.mY, 201);
    EXPECT_TRUE(g.cells[0].Empty());
    EXPECT_TRUE(g.cells[1].Empty());
    // Mode 11 on an exactly 4:3 half: two pictures fill both halves.
    ASSERT_TRUE(g.Compute(11, In(1005, 300, 0, 0)));
    // After the strip, 800 x 300 is left; each half is 400 x 300, exactly 4:3, so neither needs a
    // margin.
    EXPECT_EQ(g.main, (PlayerRect{205, 0, 605, 300}));
    EXPECT_EQ(g.cells[0], (PlayerRect{605, 0, 1005, 300}));
}

// The test covers every combination of clients, areas, variants and modes. Failures are counted,
// and only the first is described, so one expectation reports them instead of one per bad
// rectangle.
TEST(LayoutGeometry, EveryWindowStaysInsideTheClientArea)
{
    // Windows of any size against recorded areas of any shape, in every mode, format and
    // chat placement: nothing may reach past the client area, where it could not be seen.
    const std::pair<int, int> clients[] = {{0, 0},     {1, 1},      {204, 600},  {205, 305},          {206, 306},
                                           {600, 1},   {1424, 402}, {400, 400},  {1205, 600},         {65535, 1},
                                           {1, 65535}, {800, 153},  {3000, 310}, {16777215, 16777215}};
    const std::pair<int, int> areas[] = {{0, 0},     {1, 1},         {800, 600},  {65535, 1},
                                         {1, 65535}, {65535, 65535}, {1424, 402}, {4000, 1}};
    struct Variant {
        int format;
        BYTE splitFlag, content;
        int chat;
    };
    const Variant variants[] = {
        {1, 0, 2, CLayoutGeometry::kChatNone},      {2, 0, 2, CLayoutGeometry::kChatNone},
        {4, 0, 8, CLayoutGeometry::kChatNone},      {6, 0, 2, CLayoutGeometry::kChatInStrip},
        {6, 0, 4, CLayoutGeometry::kChatBelowMain},
    };
    int outside = 0;
    std::string first;
    for (const auto& [w, h] : clients) {
        for (const auto& [aw, ah] : areas) {
            for (const Variant& v : variants) {
                CLayoutGeometry::Input in = In(w, h, aw, ah);
                in.format = v.format;
                in.splitFlag = v.splitFlag;
                in.content = v.content;
                in.chatPlacement = v.chat;
                for (int mode = 0; mode < CLayoutGeometry::kModes; ++mode) {
                    CLayoutGeometry g;
                    // An ASSERT inside these loops ends the whole test at the first mode Compute
                    // refuses.
                    ASSERT_TRUE(g.Compute(mode, in));
                    std::vector<std::pair<const char*, PlayerRect>> rects = {
                        {"main", g.main}, {"secondary", g.secondary}, {"strip", g.strip}};
                    for (const PlayerRect& r : g.cells)
                        rects.emplace_back("cell", r);
                    for (const auto& [name, r] : rects) {
                        // This is the same rule as the fuzzer's Inside: empty rectangles pass, and
                        // edges may equal the client size.
                        if (r.Empty() || (r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h))
                            continue;
                        if (outside++ == 0) {
                            first = std::string(name) + " (" + std::to_string(r.left) + ", " + std::to_string(r.top) +
                                    ", " + std::to_string(r.right) + ", " + std::to_string(r.bottom) + ") mode " +
                                    std::to_string(mode) + " client " + std::to_string(w) + "x" + std::to_string(h) +
                                    " area " + std::to_string(aw) + "x" + std::to_string(ah) + " format " +
                                    std::to_string(v.format);
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(outside, 0) << "first: " << first;
}

TEST(LayoutGeometry, SplitsByFormat)
{
    CLayoutGeometry g;
    CLayoutGeometry::Input in = In(1205, 600);
    in.format = 2;  // the screen takes the lower quarter of a member's video
    ASSERT_TRUE(g.Compute(0, in));
    EXPECT_TRUE(g.splitForScreen);
    // Main keeps the upper three quarters of the 600 rows (450); the screen gets the lower 150.
    EXPECT_EQ(g.main, (PlayerRect{305, 0, 1105, 450}));
    EXPECT_EQ(g.secondary, (PlayerRect{305, 450, 1105, 600}));
    in.splitFlag = 1;  // never split
    ASSERT_TRUE(g.Compute(0, in));
    EXPECT_FALSE(g.splitForScreen);
    in = In(1205, 600);
    in.format = 6;
    in.chatPlacement = CLayoutGeometry::kChatBelowMain;
    // In mode 2, with the chat below main, main is 600 wide. It shortens to 450, and the chat
    // takes 305 to 905 below it.
    ASSERT_TRUE(g.Compute(2, in));
    EXPECT_TRUE(g.chatShown);
    EXPECT_EQ(g.main.bottom, 450);
    EXPECT_EQ(g.secondary, (PlayerRect{305, 450, 905, 600}));
    in.chatPlacement = CLayoutGeometry::kChatInStrip;
    // With the chat in the strip, the chat takes the strip's lower half from row 300, and the
    // strip ends there.
    ASSERT_TRUE(g.Compute(1, in));
    EXPECT_EQ(g.secondary, (PlayerRect{100, 300, 305, 600}));
    EXPECT_EQ(g.strip.bottom, 300);
}

// Record builds a zero-filled record with the listed bytes set. Each offset must be below length,
// since r[at] is not checked.
std::vector<BYTE> Record(std::size_t length, std::initializer_list<std::pair<std::size_t, BYTE>> bytes)
{
    std::vector<BYTE> r(length, 0);
    for (const auto& [at, v] : bytes)
        r[at] = v;
    return r;
}

TEST(RecordedLayoutState, FormatsConvertToTheLayoutState)
{
    LayoutState current{};
    // Later rows read these bytes back to tell whether a format kept or cleared them.
    current[2] = 0x77;   // kept by formats 3 to 5
    current[46] = 0x55;  // the 17th member stays in formats 4 and 5
    struct Row {
        const char* name;
        int format;  // before the record
        std::vector<BYTE> record;
        bool applied;
        int formatAfter;
        BYTE mode, content;
        WORD member0, zoomed, areaWidth;
        BYTE byte2, byte46;
    };
    // The record's length chooses the format: 1248 bytes read as format 6 and 56 as format 2,
    // while 57 bytes match no format and are refused. In the v6 row, bytes 14 and 15 give member 0
    // as 0x0104, and bytes 50 and 51 give area width 800.
    const std::vector<Row> rows = {
        {"v6 without header", 1, Record(1248, {{0, 3}, {1, 4}, {14, 4}, {15, 1}, {50, 32}, {51, 3}}), true, 6, 3, 4,
         0x104, 0, 800, 0, 0},
        {"v2 without header", 1, Record(56, {{0, 9}, {1, 2}}), true, 2, 9, 2, 0, 0, 0, 0, 0},
        {"unknown length ignored", 1, Record(57, {}), false, 1, 0, 0, 0, 0, 0, 0x77, 0x55},
        {"v3 coded mode 1 is 11", 3, Record(60, {{0, 1}, {1, 8}, {2, 9}, {48, 7}}), true, 3, 11, 8, 0, 7, 0, 0x77, 0},
        {"v4 from the older block", 4,
         Record(144, {{1, 3}, {3, 16}, {14, 8}, {15, 2}, {128, 5}, {130, 0x20}, {131, 3}}), true, 4, 2, 16, 0x208, 5,
         800, 0x77, 0x55},
        {"v5 coded 12 is 0", 5, Record(1264, {{1, 12}}), true, 5, 0, 0, 0, 0, 0, 0x77, 0x55},
        {"v6 then 56 bytes", 6, Record(56, {{0, 1}}), false, 6, 0, 0, 0, 0, 0, 0x77, 0x55},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CRecordedLayoutState states;
        states.SetFormat(r.format);
        // out starts as current, so a refused row can show it left 0x77 and 0x55 in bytes 2 and 46
        // untouched.
        LayoutState out = current;
        EXPECT_EQ(states.Convert(r.record.data(), r.record.size(), current, out), r.applied);
        EXPECT_EQ(states.Format(), r.formatAfter);
        EXPECT_EQ(out[layout_state::kMode], r.mode);
        EXPECT_EQ(out[layout_state::kContent], r.content);
        EXPECT_EQ(layout_state::Member(out, 0), r.member0);
        EXPECT_EQ(layout_state::U16(out, layout_state::kZoomed), r.zoomed);
        EXPECT_EQ(layout_state::U16(out, layout_state::kAreaWidth), r.areaWidth);
        EXPECT_EQ(out[2], r.byte2);
        EXPECT_EQ(out[46], r.byte46);
    }
}

TEST(RecordedLayoutState, CaptionsAreBoundedToTheirSlot)
{
    // Captions sit at 56 + 70 * k. Slot 16 starts at 1176, and a zero 3 bytes in yields "xxx".
    // Slot 0 has no zero at all, yet stops at 69 bytes. Slot 17 is past the last slot. In a
    // 100-byte record, slot 1 would start at 126, so it gives "".
    std::vector<BYTE> record(1248, 'x');  // no terminator anywhere
    record[56 + 70 * 16 + 3] = 0;
    EXPECT_EQ(CRecordedLayoutState::Caption(record.data(), record.size(), 0), std::string(69, 'x'));
    EXPECT_EQ(CRecordedLayoutState::Caption(record.data(), record.size(), 16), "xxx");
    EXPECT_EQ(CRecordedLayoutState::Caption(record.data(), record.size(), 17), "");
    EXPECT_EQ(CRecordedLayoutState::Caption(record.data(), 100, 1), "");
}

}  // namespace
