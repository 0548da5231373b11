// The twelve video-area layouts as rectangles: each layout id's main display and video
// rectangles for a 1280 x 800 client area with the normal margins, the edge cases of the
// divisions, a client area smaller than its margins, the training layout's compaction and
// the 1,248-byte layout record.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/video/VideoLayout.h"
#include "platform/TextCodec.h"

// gtest uses this overload to print a rectangle in failure messages as its four edges.
void PrintTo(const LayoutRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// One expected row: the layout id, its main rectangle, and its video rectangles in slot order.
// Slots past the vector's end are expected to be empty.
struct LayoutCase {
    int id;
    LayoutRect main;
    std::vector<LayoutRect> video;
};

// Names each parameter in test output by its layout id only.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << "layout " << c.id;
}

// Only the client area is set. top, chatHidden and trainingMembers keep LayoutInput's defaults,
// which is what the table rows assume.
LayoutInput Client(LONG width, LONG height)
{
    LayoutInput in;
    in.client = {0, 0, width, height};
    return in;
}

// Written out from the layout table (T 81, S 26, A 42, D 205, C 210; VW 1075, VH 693).
const LayoutCase kCases[] = {
    {0, {205, 81, 1280, 774}, {}},
    {1, {205, 81, 742, 427}, {{742, 81, 1280, 427}, {205, 427, 742, 774}, {742, 427, 1280, 774}}},
    {2,
     {205, 81, 1009, 600},
     {{1009, 81, 1278, 254}, {1009, 254, 1278, 427}, {1009, 427, 1278, 600}, {1009, 600, 1278, 776}}},
    {3,
     {205, 81, 921, 543},
     {{921, 81, 1280, 312}, {921, 312, 1280, 543}, {921, 543, 1280, 774}, {563, 543, 921, 774}, {205, 543, 563, 774}}},
    {4,
     {205, 81, 1009, 600},
     {{1009, 81, 1278, 254},
      {1009, 254, 1278, 427},
      {1009, 427, 1278, 600},
      {1009, 600, 1278, 774},
      {741, 600, 1009, 776},
      {473, 600, 741, 776},
      {205, 600, 473, 776}}},
    {5,
     {205, 254, 741, 600},
     {{741, 254, 1278, 600},
      {205, 81, 473, 254},
      {473, 81, 741, 254},
      {741, 81, 1009, 254},
      {1009, 81, 1278, 254},
      {205, 600, 473, 776},
      {473, 600, 741, 776},
      {741, 600, 1009, 776},
      {1009, 600, 1278, 776}}},
    {6,
     {473, 254, 1009, 600},
     {{205, 81, 473, 254},
      {473, 81, 741, 254},
      {741, 81, 1009, 254},
      {1009, 81, 1278, 254},
      {205, 254, 473, 427},
      {205, 427, 473, 600},
      {1009, 254, 1278, 427},
      {1009, 427, 1278, 600},
      {205, 600, 473, 776},
      {473, 600, 741, 776},
      {741, 600, 1009, 776},
      {1009, 600, 1278, 776}}},
    {7, {205, 81, 1280, 600}, {{0, 81, 205, 234}}},
    {8,
     {205, 81, 563, 312},
     {{563, 81, 921, 312},
      {921, 81, 1280, 312},
      {205, 312, 563, 543},
      {563, 312, 921, 543},
      {921, 312, 1280, 543},
      {205, 543, 563, 774},
      {563, 543, 921, 774},
      {921, 543, 1280, 774}}},
    {9,
     {205, 81, 473, 254},
     {{473, 81, 741, 254},
      {741, 81, 1009, 254},
      {1009, 81, 1278, 254},
      {205, 254, 473, 427},
      {473, 254, 741, 427},
      {741, 254, 1009, 427},
      {1009, 254, 1278, 427},
      {205, 427, 473, 600},
      {473, 427, 741, 600},
      {741, 427, 1009, 600},
      {1009, 427, 1278, 600},
      {205, 600, 473, 776},
      {473, 600, 741, 776},
      {741, 600, 1009, 776},
      {1009, 600, 1278, 776}}},
    {10, {205, 81, 921, 730}, {{921, 81, 1279, 312}, {921, 312, 1279, 543}, {921, 543, 1279, 774}}},
    {11, {205, 226, 742, 628}, {{742, 226, 1280, 628}}},
};

// One test instance per row of kCases, that is per layout id.
class LayoutGeometryTable : public ::testing::TestWithParam<LayoutCase> {};

}  // namespace

TEST_P(LayoutGeometryTable, RectanglesFor1280x800)
{
    const LayoutCase& c = GetParam();
    // The video area is the same for every id at this size. VW = 1280 − 205 = 1075 and VH = 800 −
    // 81 − 26 = 693.
    const LayoutGeometry g = CVideoLayout::Compute(static_cast<BYTE>(c.id), Client(1280, 800));
    EXPECT_EQ(g.layoutId, c.id);
    EXPECT_EQ(g.videoWidth, 1075);
    EXPECT_EQ(g.videoHeight, 693);
    EXPECT_EQ(g.main, c.main);
    for (int i = 0; i < kLayoutVideoRects; ++i) {
        // Any slot the row does not list must equal an empty LayoutRect{}, so a layout that fills
        // an extra slot fails.
        const LayoutRect expected = i < static_cast<int>(c.video.size()) ? c.video[i] : LayoutRect{};
        EXPECT_EQ(g.video[i], expected) << "V" << i;
    }
    // The frame around the video area is the same in every layout.
    EXPECT_EQ(g.control, (LayoutRect{0, 0, 1280, 81}));
    // The status bar is the bottom 26 rows: 800 − 26 = 774.
    EXPECT_EQ(g.status, (LayoutRect{0, 774, 1280, 800}));
    // The audio panel is 42 rows tall, ending at the status bar (774 − 42 = 732), in the 205-wide
    // left column.
    EXPECT_EQ(g.audio, (LayoutRect{0, 732, 205, 774}));
}

INSTANTIATE_TEST_SUITE_P(EveryLayoutId, LayoutGeometryTable, ::testing::ValuesIn(kCases));

TEST(VideoLayout, SidePanelAndChatByLayoutAndChatState)
{
    LayoutInput in = Client(1280, 800);
    // Chat in the left column: the side panel stops above it.
    LayoutGeometry g = CVideoLayout::Layout4(in);
    // The side panel ends where the chat begins. The chat runs 522 to 732, which is its 210 rows
    // above the audio panel.
    EXPECT_EQ(g.side, (LayoutRect{0, 81, 205, 522}));
    EXPECT_EQ(g.chat, (LayoutRect{0, 522, 205, 732}));
    // Five windows: the chat under the main display, the side panel down to the audio panel.
    g = CVideoLayout::Layout5(in);
    EXPECT_EQ(g.side, (LayoutRect{0, 81, 205, 732}));
    EXPECT_EQ(g.chat, (LayoutRect{205, 602, 1009, 775}));
    // Chat hidden: no chat; the five-window main display reaches the status bar.
    in.chatHidden = true;
    g = CVideoLayout::Layout5(in);
    EXPECT_EQ(g.chat, LayoutRect{});
    EXPECT_EQ(g.main.bottom, 775);
    // With the chat hidden, layout 4's side panel also reaches the audio panel at 732.
    EXPECT_EQ(CVideoLayout::Layout4(in).side, (LayoutRect{0, 81, 205, 732}));
}

TEST(VideoLayout, TrainingLayoutShowsTheDocumentAndOneOrTwoWindowsInTheLeftColumn)
{
    LayoutInput in = Client(1280, 800);
    LayoutGeometry g = CVideoLayout::LayoutTrainingRoom(in);
    EXPECT_EQ(g.mainDisplay, kShowWhiteboard) << "video never fills the main display";
    // With the default member count, the side panel starts at 234, under one 153-row window (81 to
    // 234). That window has the same rectangle as layout 7's first video rectangle.
    EXPECT_EQ(g.side, (LayoutRect{0, 234, 205, 732}));
    EXPECT_EQ(g.chat, (LayoutRect{205, 774 - 173 + 3, 1280, 772}));
    in.trainingMembers = 2;
    g = CVideoLayout::LayoutTrainingRoom(in);
    // A second training member's window is stacked directly below, at 234 to 387, and pushes the
    // side panel down to 387.
    EXPECT_EQ(g.video[1], (LayoutRect{0, 234, 205, 387}));
    EXPECT_EQ(g.side.top, 387);
    in.chatHidden = true;
    // With the chat hidden, the main display takes the whole area right of the left column, from
    // the control bar to the status bar.
    EXPECT_EQ(CVideoLayout::LayoutTrainingRoom(in).main, (LayoutRect{205, 81, 1280, 774}));
}

TEST(VideoLayout, DivisionEdges)
{
    // Four windows with VW 641: w 320, the right column ends one pixel beyond D + 2w.
    LayoutGeometry g = CVideoLayout::Layout4(Client(205 + 641, 800));
    EXPECT_EQ(g.video[0].right, 205 + 641);
    // Two windows: a half of exactly 4:3 is filled; otherwise letterboxed or pillarboxed.
    struct Case {
        LONG vw, vh;
        LayoutRect main;
    };
    // Each client is sized so that the video area is exactly vw x vh. In the 800 x 400 case the
    // half is 400 wide and 4:3 needs only 300 rows; the 100 spare rows are split, which moves the
    // main display down 50. In the 1000 x 300 case 300 rows need a 400-wide picture inside a 500
    // half, which moves it right 50.
    const Case cases[] = {
        {800, 300, {205, 81, 605, 381}},             // hw 400, 4:3
        {800, 400, {205, 81 + 50, 605, 381 + 50}},   // taller: letterbox
        {1000, 300, {205 + 50, 81, 605 + 50, 381}},  // wider: pillarbox
    };
    for (const Case& c : cases) {
        g = CVideoLayout::Layout2(Client(205 + c.vw, 81 + 26 + c.vh));
        EXPECT_EQ(g.main, c.main) << c.vw << "x" << c.vh;
        EXPECT_EQ(g.video[0].right, 205 + c.vw) << "the second window reaches the right edge";
        EXPECT_EQ(g.video[0].left, g.main.right);
    }
}

TEST(VideoLayout, ClientSmallerThanTheMarginsGivesEmptyRectanglesNotHugeOnes)
{
    // A 150 x 90 client is narrower than the 205 left column and shorter than 81 + 26. Every id
    // must clamp the video area to zero rather than go negative.
    for (BYTE id = 0; id < kLayoutIdCount; ++id) {
        const LayoutGeometry g = CVideoLayout::Compute(id, Client(150, 90));
        EXPECT_EQ(g.videoWidth, 0) << int(id);
        EXPECT_EQ(g.videoHeight, 0) << int(id);
        for (const LayoutRect* r : {&g.control, &g.side, &g.status, &g.chat, &g.audio, &g.main}) {
            EXPECT_GE(r->Width(), 0) << int(id);
            EXPECT_GE(r->Height(), 0) << int(id);
            // The bound of 1000 catches a right edge that grew out of a negative width instead of
            // shrinking.
            EXPECT_LT(r->right, 1000) << int(id);
        }
        for (const LayoutRect& r : g.video) {
            EXPECT_GE(r.Width(), 0) << int(id);
            EXPECT_GE(r.Height(), 0) << int(id);
            EXPECT_LE(r.right, 205 + 1) << int(id);  // nothing reaches past the left column
        }
    }
}

TEST(VideoLayout, TrainingCompactionMovesTheFirstTwoMembersIntoWindowsZeroAndOne)
{
    std::array<WORD, kLayoutSlots> shown{};
    shown[2] = 12;
    shown[5] = 17;
    shown[9] = 20;
    int count = 0, members = 0;
    // Only the first two filled slots, 2 and 5, count as members; they are swapped into slots 0
    // and 1 in that order. Slot 9 is neither counted nor moved.
    const auto swaps = CVideoLayout::TrainingSwaps(shown, &count, &members);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(members, 2);
    EXPECT_EQ(swaps[0].a, 0);
    EXPECT_EQ(swaps[0].b, 2);
    EXPECT_EQ(swaps[1].a, 1);
    EXPECT_EQ(swaps[1].b, 5);
    shown = {};
    shown[0] = 4;
    // A member already in slot 0 needs no swap, but it still counts as one member.
    CVideoLayout::TrainingSwaps(shown, &count, &members);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(members, 1);
}

TEST(LayoutRecord, StateThenSeventeenGbkCaptionsThenTwoZeroBytes)
{
    ST_LAYOUT_STATE state{};
    state.bLayoutId = 9;
    state.bMainDisplay = kShowVideo;
    state.wMediaIds[0] = 0x1234;
    std::array<std::string, kLayoutSlots> captions;
    captions[0] = "张三";
    captions[16] = std::string(100, 'x');
    // The record is pre-filled with 0xEE, so every byte that is checked as zero must have been
    // written by FillLayoutRecord.
    std::vector<BYTE> record(kLayoutRecordSize, 0xEE);
    FillLayoutRecord(state, captions, record.data());
    EXPECT_EQ(record[0], 9);
    // wMediaIds[0] sits at bytes 14 and 15, low byte first.
    EXPECT_EQ(record[14], 0x34);
    EXPECT_EQ(record[15], 0x12);
    const std::string gbk = qv::Utf8ToGbk("张三");
    // Captions are stored as GBK in 70-byte slots starting at byte 56, each followed by a zero
    // byte.
    EXPECT_EQ(std::memcmp(record.data() + 56, gbk.data(), gbk.size()), 0);
    EXPECT_EQ(record[56 + gbk.size()], 0);
    // Slot 16 starts at 56 + 16 × 70 = 1176. A 100-character caption is cut to 69 bytes so that
    // its terminator fits at byte 69 of the slot.
    const BYTE* last = record.data() + 56 + 16 * 70;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last)), std::string(69, 'x'));
    EXPECT_EQ(last[69], 0);
    // The seventeen slots end at 56 + 17 × 70 = 1246. The last two zero bytes bring the record to
    // 1,248 bytes.
    EXPECT_EQ(record[1246], 0);
    EXPECT_EQ(record[1247], 0);
}
