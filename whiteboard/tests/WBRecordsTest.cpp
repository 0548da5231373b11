// Whiteboard records: the bytes the writers send (only with the right to draw), the record
// splitter on received blocks, the 10 ms drain and a peer's board after applying records.

#include <gtest/gtest.h>

#include <string>

#include "platform/TextCodec.h"
#include "whiteboard/RectObj.h"
#include "whiteboard/WBBoardModel.h"
#include "whiteboard/WBRecordDrain.h"
#include "whiteboard/WBRecords.h"

namespace {

// Records each callback as a line of its name followed by its numbers, so a test can compare the
// order and arguments of what a record block caused against a list of strings.
struct CallLog : IWBRecordTarget {
    std::vector<std::string> calls;
    WBOpenView lastOpen;
    void OnViewData(DWORD id, const BYTE*, WORD n) override { Add("data", id, n); }
    void OnOpenView(const WBOpenView& v) override
    {
        // Keeps the whole record because the log line carries only the view id and picture count;
        // the open-view test reads the key, name, server list and password from here.
        lastOpen = v;
        Add("open", v.viewId, v.pictureCount);
    }
    void OnCloseView(DWORD id) override { Add("close", id); }
    void OnSelectView(DWORD id) override { Add("select", id); }
    void OnZoom(WORD num, WORD den) override { Add("zoom", num, den); }
    bool OnPage(DWORD id, WORD page) override
    {
        Add("page", id, page);
        // Accepts every page, so the splitter here never sees a page refused by its target.
        return true;
    }
    void OnPointer(DWORD id, const BYTE*) override { Add("pointer", id); }
    template <class... A>
    void Add(const char* name, A... args)
    {
        std::string s = name;
        ((s += " " + std::to_string(args)), ...);
        calls.push_back(s);
    }
};

// Stands in for the link to the server: it copies each sent block into its own vector and always
// reports success (1), so a return of 0 from a writer comes from the writer alone.
struct SentLog : IWBDataSender {
    std::vector<std::vector<BYTE>> sent;
    int SendWBData(const void* p, WORD n) override
    {
        const auto* b = static_cast<const BYTE*>(p);
        sent.emplace_back(b, b + n);
        return 1;
    }
};

// Joins byte vectors in the given order, to build blocks holding several records.
std::vector<BYTE> Cat(std::initializer_list<std::vector<BYTE>> parts)
{
    std::vector<BYTE> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Both tests that open this view rely on its two pages: picture counts above 2 are cut to 2, and a
// jump to page 9 is refused.
WBOpenView SampleView()
{
    WBOpenView v;
    v.viewId = 0xAABBCCDD;
    v.pageWidth = 800;
    v.pageHeight = 600;
    v.pageCount = 2;
    v.name = "Board";
    return v;
}

TEST(WBRecords, AddObjectRecordIs45BytesAndAPeerAppliesIt)
{
    CRectObj rect(0x12345678);
    const COLORREF red = 0x000000FF;
    rect.SetColor(&red);
    rect.SetBox({10, 20, 110, 70});
    const auto op = CWBCanvasOps::BuildAddObject(0, rect);

    CWBBoardModel me;
    SentLog wire;
    CWBRecords writer(me, &wire);
    writer.SetDrawRight(true);
    ASSERT_EQ(writer.SendViewData(0xAABBCCDD, op.data(), static_cast<WORD>(op.size())), 1);
    ASSERT_EQ(wire.sent.size(), 1u);
    // The 7-byte head's length field is 38, and 7 + 38 gives the 45 bytes checked below.
    const std::vector<BYTE> expected = {1,    0xDD, 0xCC, 0xBB, 0xAA, 38,   0,            // view data, view, n
                                        1,    1,    0,    0,    0,    31,   0,            // add, one record, L
                                        0,    0,    3,    0x78, 0x56, 0x34, 0x12, 22, 0,  // page 0, rectangle, id, b
                                        0xFF, 0,    0,    0,    0,    1,    10,   0,  0, 0, 20,
                                        0,    0,    0,    110,  0,    0,    0,    70, 0, 0, 0};
    EXPECT_EQ(wire.sent[0], expected);
    EXPECT_EQ(wire.sent[0].size(), 45u);

    CWBBoardModel peer;
    ASSERT_TRUE(peer.CreateView(SampleView()));
    CWBRecords reader(peer);
    // A reader without a sender only applies records; it returns how many bytes it used, here the
    // whole block.
    EXPECT_EQ(reader.ApplyRecords(wire.sent[0].data(), wire.sent[0].size()), 45u);
    const auto& objects = peer.FindView(0xAABBCCDD)->pages[0].Objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->GetId(), 0x12345678);
    EXPECT_EQ(objects[0]->Points(), rect.Points());
    EXPECT_EQ(objects[0]->GetColor(), red);
}

TEST(WBRecords, Splitter)
{
    const std::vector<BYTE> select = {4, 7, 0, 0, 0};
    const std::vector<BYTE> page = {6, 7, 0, 0, 0, 1, 0};
    const std::vector<BYTE> zoom75 = {5, 75, 0, 100, 0};
    const std::vector<BYTE> data = {1, 7, 0, 0, 0, 2, 0, 0xAA, 0xBB};
    std::vector<BYTE> pointer = {0xD0, 7, 0, 0, 0};
    pointer.resize(24);
    pointer[5] = 6;
    struct Case {
        const char* name;
        std::vector<BYTE> block;
        std::vector<std::string> calls;
        std::size_t consumed;
    } cases[] = {
        {"select then page in order", Cat({select, page}), {"select 7", "page 7 1"}, 12},
        {"view data then zoom", Cat({data, zoom75}), {"data 7 2", "zoom 75 100"}, 14},
        {"view data longer than the block", Cat({{1, 7, 0, 0, 0, 9, 0, 0xAA}, select}), {}, 0},
        {"truncated page stops", Cat({select, {6, 7, 0, 0, 0, 1}}), {"select 7"}, 5},
        {"unknown type stops", Cat({select, {0x77}, select}), {"select 7"}, 5},
        {"pointer", pointer, {"pointer 7"}, 24},
        {"short pointer stops", Cat({select, {0xD0, 7, 0, 0, 0}}), {"select 7"}, 5},
        {"close", {3, 9, 0, 0, 0}, {"close 9"}, 5},
        {"zoom equal to the current one is silent", {5, 0, 0, 100, 0}, {}, 5},
        {"zoom over 0 is ignored", {5, 50, 0, 0, 0}, {}, 5},
        {"zoom numerator clamped", {5, 0xFF, 0xFF, 100, 0}, {"zoom 400 100"}, 5},
        {"empty", {}, {}, 0},
    };
    for (const auto& c : cases) {
        CallLog log;
        CWBRecords records(log);
        EXPECT_EQ(records.ApplyRecords(c.block.data(), c.block.size()), c.consumed) << c.name;
        EXPECT_EQ(log.calls, c.calls) << c.name;
    }
}

TEST(WBRecords, OpenViewRecord)
{
    WBOpenView v = SampleView();
    // Only byte 15 of the 16-byte key is set, so HasKey must look at every byte, not just the
    // first.
    v.key[15] = 1;  // only the last byte set: still a key
    v.password = 0x01020304;
    v.zoomNumerator = 75;
    v.pictureCount = 2;
    v.copyFlag = 1;
    v.serverList = "127.0.0.1:8000:1;";
    // 120 one-byte 'x' plus four characters of two GBK bytes each gives 128 name bytes.
    v.name = std::string(120, 'x') + "白板白板";  // 128 GBK bytes... then cut below
    const auto bytes = CWBRecords::BuildOpenView(v);
    // 56 fixed bytes, then the 128-byte name, then the 17-byte server list; bytes 53 and 55 hold
    // those two lengths.
    ASSERT_EQ(bytes.size(), 56u + 128u + 17u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[53], 128);
    EXPECT_EQ(bytes[54], 0);
    EXPECT_EQ(bytes[55], 17);
    EXPECT_EQ(qv::wb::GetU16(bytes.data() + 33), 75);
    EXPECT_EQ(qv::wb::GetI32(bytes.data() + 37), 800);

    CallLog log;
    CWBRecords records(log);
    ASSERT_EQ(records.ApplyRecords(bytes.data(), bytes.size()), bytes.size());
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_TRUE(log.lastOpen.HasKey());
    EXPECT_EQ(log.lastOpen.name, v.name);
    EXPECT_EQ(log.lastOpen.serverList, v.serverList);
    EXPECT_EQ(log.lastOpen.password, v.password);

    // A name longer than 255 bytes is cut at a whole GBK character, not wrapped.
    v.name = "a" + std::string(200, ' ');
    for (int i = 0; i < 40; ++i)
        v.name += "白";
    const auto longName = CWBRecords::BuildOpenView(v);
    EXPECT_EQ(longName[53], 255);
    const std::string cut(reinterpret_cast<const char*>(longName.data() + 56), 255);
    // A cut through a two-byte character would not survive the trip to UTF-8 and back.
    EXPECT_EQ(qv::Utf8ToGbk(qv::GbkToUtf8(cut)), cut) << "no half character";

    struct Bad {
        const char* name;
        int offset;
        std::vector<BYTE> value;
        std::vector<std::string> calls;
    } bad[] = {
        {"width 0 refused", 37, {0, 0, 0, 0}, {}},
        {"negative height refused", 41, {0xFF, 0xFF, 0xFF, 0xFF}, {}},
        {"pictures cut to pages", 49, {9, 0}, {"open 2864434397 2"}},
    };
    for (const auto& c : bad) {
        auto b = bytes;
        std::copy(c.value.begin(), c.value.end(), b.begin() + c.offset);
        CallLog l;
        CWBRecords r(l);
        EXPECT_EQ(r.ApplyRecords(b.data(), b.size()), b.size()) << c.name;
        EXPECT_EQ(l.calls, c.calls) << c.name;
    }
    auto truncated = bytes;
    // Without its last byte the open-view record is incomplete, and nothing is consumed.
    truncated.pop_back();
    CallLog l;
    CWBRecords r(l);
    EXPECT_EQ(r.ApplyRecords(truncated.data(), truncated.size()), 0u);
}

TEST(WBRecords, WritersNeedTheRightToDraw)
{
    CallLog log;
    SentLog wire;
    CWBRecords records(log, &wire);
    const BYTE op[] = {2, 0, 0, 0, 0};
    std::vector<BYTE> pointer = CWBCanvasOps::BuildPointer(0, 800, 600, {5, 6});
    // Before SetDrawRight(true) every writer returns 0 and nothing reaches the sender.
    EXPECT_EQ(records.SendPage(1, 2), 0);
    EXPECT_EQ(records.SendZoom(75, 100), 0);
    EXPECT_EQ(records.SendSelectView(1), 0);
    EXPECT_EQ(records.SendViewData(1, op, sizeof op), 0);
    EXPECT_TRUE(wire.sent.empty());

    records.SetDrawRight(true);
    // With the right to draw, pointer records are still dropped until pointer sync is on.
    EXPECT_EQ(records.SendViewData(1, pointer.data(), static_cast<WORD>(pointer.size())), 0)
        << "pointer sync off: dropped";
    records.SetPointerSync(true);
    EXPECT_EQ(records.SendViewData(1, pointer.data(), static_cast<WORD>(pointer.size())), 1);
    EXPECT_EQ(records.SendPage(1, 2), 1);
    EXPECT_EQ(records.SendZoom(75, 100), 1);
    EXPECT_EQ(records.SendSelectView(1), 1);
    EXPECT_EQ(records.SendCloseView(1), 1);
    // The dropped pointer is not in the log; the five blocks are the pointer, page, zoom, select
    // and close, in the order they were sent.
    ASSERT_EQ(wire.sent.size(), 5u);
    EXPECT_EQ(wire.sent[0].size(), 24u);
    EXPECT_EQ(wire.sent[0][0], 0xD0);
    EXPECT_EQ(wire.sent[1], (std::vector<BYTE>{6, 1, 0, 0, 0, 2, 0}));
    EXPECT_EQ(wire.sent[2], (std::vector<BYTE>{5, 75, 0, 100, 0}));
    EXPECT_EQ(wire.sent[3], (std::vector<BYTE>{4, 1, 0, 0, 0}));
    EXPECT_EQ(wire.sent[4], (std::vector<BYTE>{3, 1, 0, 0, 0}));
}

TEST(WBRecords, DrainAppliesOneBlockPer10Ms)
{
    CallLog log;
    CWBRecords records(log);
    qv::ManualClock clock(5000);
    // Each of the two queued blocks holds one select record, so every block applied shows up as
    // one log line.
    CBufferQueue queue(10, 64);
    for (BYTE id : {1, 2}) {
        CDataBuffer* b = queue.GetFreeBuffer(0);
        const BYTE select[] = {4, id, 0, 0, 0};
        b->SetData(select, sizeof select);
        queue.PutDataBuffer(b);
    }
    CWBRecordDrain drain(records, clock);
    drain.SetQueue(&queue);
    EXPECT_FALSE(drain.Poll()) << "not started before a login";
    drain.Start();
    // Start was at 5000; at 5009 the 10 ms tick has not come, and at 5010 it has.
    clock.Advance(9);
    EXPECT_FALSE(drain.Poll());
    clock.Advance(1);
    EXPECT_TRUE(drain.Poll());
    EXPECT_FALSE(drain.Poll()) << "one block per tick";
    clock.Advance(10);
    // The clock is already at the next tick, so only Hold keeps this Poll from applying the second
    // block.
    drain.Hold();
    EXPECT_FALSE(drain.Poll()) << "held while a login answer is pending";
    drain.Release();
    EXPECT_TRUE(drain.Poll());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"select 1", "select 2"}));
    clock.Advance(10);
    EXPECT_FALSE(drain.Poll()) << "queue empty";
    // Applied blocks are handed back to the queue's free list.
    EXPECT_NE(queue.GetFreeBuffer(0), nullptr) << "blocks went back to the free list";
}

TEST(WBBoardModel, PagesZoomAndKeyedViews)
{
    CWBBoardModel board;
    CWBRecords records(board);
    WBOpenView v = SampleView();
    v.key[0] = 7;
    auto open = CWBRecords::BuildOpenView(v);
    records.ApplyRecords(open.data(), open.size());
    v.viewId = 5;
    auto again = CWBRecords::BuildOpenView(v);
    records.ApplyRecords(again.data(), again.size());
    // The second open carries a different view id but the same key, so it only activates the view
    // already open, and the count stays at 1.
    EXPECT_EQ(board.ViewCount(), 1u) << "a key already open only activates that view";
    // Three records in one block: page 1 of view 0xAABBCCDD, page 9 of the same view, then zoom
    // 50/100.
    const BYTE page1[] = {6, 0xDD, 0xCC, 0xBB, 0xAA, 1, 0, 6, 0xDD, 0xCC, 0xBB, 0xAA, 9, 0, 5, 50, 0, 100, 0};
    records.ApplyRecords(page1, sizeof page1);
    EXPECT_EQ(board.ActiveView()->currentPage, 1) << "page 9 of 2 refused";
    EXPECT_EQ(board.ZoomNumerator(), 50);
}

}  // namespace
