// The whiteboard session against the reference server: login and heartbeat bytes, relayed
// records between two members, refusals, a lost connection with its codes and catch-up,
// uploads and the shared folder; and the dispatcher's checks on malformed answers.

#include <gtest/gtest.h>

#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/CmdMgr.h"
#include "whiteboard/WBBytes.h"
#include "whiteboard/tests/WBTestSinks.h"

namespace {

using Bytes = std::vector<BYTE>;
using namespace wbproto;

// One whiteboard member: a session on its own manual clock starting at 1000, so heartbeats and
// back-off steps move only when the test advances that clock.
struct Member {
    qv::ManualClock clock{1000};
    // The sinks outlive the session, whose thread may still call them until it is stopped.
    NotifyLog notify;
    FrameLog frame;
    FileLog files;
    // Declared after the sinks, so it is destroyed before them.
    CCmdMgr cmd{&clock};
    Member()
    {
        cmd.SetNotify(&notify);
        cmd.SetFrame(&frame);
        cmd.SetFileTrsMgr(&files);
        // A 20 ms connect retry keeps reconnect attempts quick once the server listens again.
        cmd.SetConnectRetryMs(20);
    }
    // Returns false only when Connect fails; whether the login succeeded arrives later as a
    // notification.
    bool Login(WORD port, DWORD meeting, DWORD user)
    {
        if (!cmd.Connect("127.0.0.1", port))
            return false;
        cmd.SetLoginInfo(meeting, user, 0);
        return true;
    }
    // The next queued record block, or empty after the wait.
    Bytes NextBlock()
    {
        // Waits up to 15 s for a block, copies its bytes, then hands the buffer back to the
        // queue's free list so it can be reused.
        CDataBuffer* b = cmd.WBDataQueue().GetDataBuffer(15000);
        if (!b)
            return {};
        Bytes out(b->GetData(), b->GetData() + b->GetLength());
        cmd.WBDataQueue().PutFreeBuffer(b);
        return out;
    }
};

// Each test starts the socket library and then a fresh reference server.
class CmdMgrServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtcpc_Startup();
        ASSERT_TRUE(server.Start());
    }
    CWBServer server;
};

TEST_F(CmdMgrServer, LoginAndHeartbeatBytes)
{
    Member a;
    ASSERT_TRUE(a.Login(server.Port(), 0x01020304, 0x0A0B0C0D));
    ASSERT_TRUE(a.notify.WaitFor(WBN_LOGIN_OK, 0));
    EXPECT_EQ(a.frame.Logins(), 1);
    const Bytes login = {0x01, 0x88, 0,    0,    0x08, 0x81, 0,    0, 12, 0, 0x04,
                         0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0,  0, 0};
    const Bytes active = {0x01, 0x88, 0, 0, 0x38, 0x83, 0, 0, 0, 0};
    // The login message must reach the server exactly once from this user.
    auto received = server.ReceivedFrom(0x0A0B0C0D);
    EXPECT_EQ(std::count(received.begin(), received.end(), login), 1);
    // The first heartbeat goes out in the first pass, whether or not the link is up yet
    // (then it is lost); the next ones follow every 20 s of the clock.
    auto actives = [&] {
        auto r = server.ReceivedFrom(0x0A0B0C0D);
        return std::count(r.begin(), r.end(), active);
    };
    // Counted before advancing, because the first heartbeat may or may not have reached the
    // server.
    const auto before = actives();
    // Advancing by exactly one heartbeat period makes one more heartbeat due.
    a.clock.Advance(CCmdMgr::kHeartbeatMs);
    a.cmd.Wake();
    ASSERT_TRUE(server.WaitFor([&] { return actives() == before + 1; }));
    // One millisecond short of the next period, so no heartbeat may follow; the refresh request
    // below gives the server something to wait for.
    a.clock.Advance(CCmdMgr::kHeartbeatMs - 1);
    a.cmd.Wake();
    a.cmd.DocRefreshList();  // a message behind which a heartbeat would show
    ASSERT_TRUE(server.WaitFor([&] { return server.ReceivedFrom(0x0A0B0C0D).size() >= received.size() + 1; }));
    EXPECT_EQ(actives(), before + 1) << "not before 20 s";
}

TEST_F(CmdMgrServer, RefusedLoginReportsTheResult)
{
    // The server is set to refuse user 7 with result 3; that result arrives in the failure
    // notification, and the frame sees no login.
    server.SetLoginResult(7, 3);
    Member a;
    ASSERT_TRUE(a.Login(server.Port(), 1, 7));
    ASSERT_TRUE(a.notify.WaitFor(WBN_LOGIN_FAILED, 3));
    EXPECT_EQ(a.frame.Logins(), 0);
}

TEST_F(CmdMgrServer, RecordsRelayToTheOtherMemberAndCatchUpAfterALostConnection)
{
    Member a, b;
    ASSERT_TRUE(a.Login(server.Port(), 5, 1));
    ASSERT_TRUE(b.Login(server.Port(), 5, 2));
    ASSERT_TRUE(a.notify.WaitFor(WBN_LOGIN_OK, 0));
    ASSERT_TRUE(b.notify.WaitFor(WBN_LOGIN_OK, 0));
    const Bytes select = {4, 9, 0, 0, 0};
    const Bytes page = {6, 9, 0, 0, 0, 1, 0};
    // SendWBData returns 1 once the record block is queued for sending.
    ASSERT_EQ(a.cmd.SendWBData(select.data(), 5), 1);
    ASSERT_EQ(a.cmd.SendWBData(page.data(), 7), 1);
    // The other member receives the blocks byte for byte, in the order they were sent.
    EXPECT_EQ(b.NextBlock(), select);
    EXPECT_EQ(b.NextBlock(), page);
    // A 20 ms wait on the sender's own queue finds nothing.
    EXPECT_EQ(a.cmd.WBDataQueue().GetDataBuffer(20), nullptr) << "not echoed to the sender";

    // The link of b drops while nobody can connect: 3 at once, 6 once the back-off passed.
    server.PauseListening();
    // With listening paused, the dropped member cannot get back in until ResumeListening.
    server.DropUser(2);
    ASSERT_TRUE(b.notify.WaitFor(WBN_DISCONNECTED, 0));
    // One millisecond past the loss makes the first reconnect step due, as the sleep table below
    // also shows.
    b.clock.Advance(1);
    b.cmd.Wake();
    ASSERT_TRUE(b.notify.WaitFor(WBN_RECONNECTING, 2));
    // Sent while b is away; the server keeps it and replays it after b logs in again.
    ASSERT_EQ(a.cmd.SendWBData(select.data(), 5), 1);  // drawn meanwhile
    ASSERT_TRUE(server.ResumeListening());
    ASSERT_TRUE(b.notify.WaitFor(WBN_RELOGIN_OK, 0));
    EXPECT_EQ(b.frame.Logins(), 2);
    // The login handler starts afresh; the server sends the meeting's board so far.
    EXPECT_EQ(b.NextBlock(), select);
    EXPECT_EQ(b.NextBlock(), page);
    EXPECT_EQ(b.NextBlock(), select);
    const auto codes = b.notify.Codes();
    // In order: the login, the disconnection, a single reconnect step with argument 2, then the
    // re-login; listening resumed before any second step fell due.
    const std::vector<std::pair<int, int>> expected = {{2, 0}, {3, 0}, {6, 2}, {5, 0}};
    EXPECT_EQ(codes, expected);
}

TEST_F(CmdMgrServer, ReconnectStepsFollowTheClock)
{
    Member a;
    ASSERT_TRUE(a.Login(server.Port(), 5, 1));
    ASSERT_TRUE(a.notify.WaitFor(WBN_LOGIN_OK, 0));
    server.PauseListening();
    server.DropUser(1);
    ASSERT_TRUE(a.notify.WaitFor(WBN_DISCONNECTED, 0));
    // Counts the reconnect-step notifications carrying 2.
    auto reconnecting = [&] {
        const auto codes = a.notify.Codes();
        return std::count(codes.begin(), codes.end(), std::make_pair(int{WBN_RECONNECTING}, 2));
    };
    auto advance = [&](std::uint32_t ms) {
        a.clock.Advance(ms);
        a.cmd.Wake();
    };
    // A whole turn of the command thread began after the clock moved: one that may have
    // been under way ends, the next one starts.
    auto turned = [&](std::uint32_t since) { return qv::test::WaitUntil([&] { return a.cmd.Turns() >= since + 2; }); };
    advance(1);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return reconnecting() == 1; }));
    // The next step after 8 s and a millisecond, the one after that after 16 s.
    auto turns = a.cmd.Turns();
    // Exactly one step period is not enough: the sleep table gives 8001 ms, so the step needs one
    // more millisecond.
    advance(CCmdMgr::kBackoffStepMs);
    ASSERT_TRUE(turned(turns));
    EXPECT_EQ(reconnecting(), 1);
    advance(1);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return reconnecting() == 2; }));
    turns = a.cmd.Turns();
    // Later steps are capped at kBackoffMaxMs and likewise need one millisecond more.
    advance(CCmdMgr::kBackoffMaxMs);
    ASSERT_TRUE(turned(turns));
    EXPECT_EQ(reconnecting(), 2);
    advance(1);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return reconnecting() == 3; }));
    // The link comes back without the clock moving: the thread wakes for it.
    ASSERT_TRUE(server.ResumeListening());
    ASSERT_TRUE(a.notify.WaitFor(WBN_RELOGIN_OK, 0));
}

TEST(CmdMgrSleep, UntilTheNextHeartbeatOrReconnectStep)
{
    // Each case is traced from now = 100000. A second step with its base 3000 ms ago sleeps 8000 -
    // 3000 + 1 = 5001. A heartbeat due in 10000 ms comes before a capped step at 16001. A pending
    // login with the link down waits 8001 ms, and 0 once the link is up.
    const std::uint32_t now = 100000;
    struct Case {
        const char* name;
        std::uint32_t lastActive;
        int pending;
        bool up;
        std::uint32_t attempts;
        std::uint32_t backoffBase;
        std::uint32_t sleep;
    } cases[] = {
        {"heartbeat just sent", now, CCmdMgr::kEventNone, true, 0, 0, 20000},
        {"heartbeat due in 1 ms", now - 19999, CCmdMgr::kEventNone, true, 0, 0, 1},
        {"heartbeat overdue", now - 25000, CCmdMgr::kEventNone, true, 0, 0, 0},
        {"link lost: first step at once", now, CCmdMgr::kEventReconnect, false, 0, now, 1},
        {"second step 8 s after the first", now, CCmdMgr::kEventReconnect, false, 1, now - 3000, 5001},
        {"steps capped at 16 s", now - 1000, CCmdMgr::kEventReconnect, false, 9, now, 16001},
        {"heartbeat before the step", now - 10000, CCmdMgr::kEventReconnect, false, 9, now, 10000},
        {"login waits a step for the link", now, CCmdMgr::kEventLogin, false, 0, now, 8001},
        {"login step overdue", now, CCmdMgr::kEventLogin, false, 0, now - 9000, 0},
        {"link up: login at once", now, CCmdMgr::kEventLogin, true, 0, now, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CCmdMgr::TurnSleepMs(now, c.lastActive, c.pending, c.up, c.attempts, c.backoffBase), c.sleep)
            << c.name;
    }
    // Across the wrap of the tick.
    EXPECT_EQ(CCmdMgr::TurnSleepMs(0x100, 0xFFFFFF00u, CCmdMgr::kEventNone, true, 0, 0), 20000u - 0x200u);
}

TEST_F(CmdMgrServer, UploadsAndSharedFolder)
{
    Member a;
    ASSERT_TRUE(a.Login(server.Port(), 5, 1));
    ASSERT_TRUE(a.notify.WaitFor(WBN_LOGIN_OK, 0));
    const BYTE root[16] = {};
    ASSERT_EQ(a.cmd.SendFileRequest(1, root, 0, 3, 0, 0, 800, 600, "doc"), 1);
    ASSERT_TRUE(a.files.WaitCalls(1));
    EXPECT_EQ(a.files.Calls()[0], "accepted 1 1 127.0.0.1:8100:1; 4660");
    auto folder = server.Folder(5);
    ASSERT_EQ(folder.size(), 1u);
    // The server's folder for meeting 5 now holds the upload, with the 3 pages passed to
    // SendFileRequest.
    EXPECT_EQ(folder[0].pages, 3);

    ASSERT_EQ(a.cmd.DocNewFolder(root, "New"), 1);
    ASSERT_TRUE(a.files.WaitCalls(2));
    EXPECT_EQ(a.files.Calls()[1], "add 2 0 New");
    ASSERT_EQ(a.cmd.DocRename(folder[0].key, "Renamed"), 1);
    ASSERT_TRUE(a.files.WaitCalls(3));
    EXPECT_EQ(a.files.Calls()[2], "rename 1 Renamed");
    // No document has this key, so the answer reaches the sink as "delete null".
    const BYTE unknown[16] = {9};
    ASSERT_EQ(a.cmd.DocDelete(unknown), 1);
    ASSERT_TRUE(a.files.WaitCalls(4));
    EXPECT_EQ(a.files.Calls()[3], "delete null");
    ASSERT_EQ(a.cmd.DocRefreshList(), 1);
    ASSERT_TRUE(a.files.WaitCalls(5));
    // 48 bytes for each of the two entries, plus the names "Renamed" (7) and "New" (3), plus 17
    // more bytes that the uploaded document also carries in the next test.
    EXPECT_EQ(a.files.Calls()[4], "list " + std::to_string(2 * 48 + 7 + 17 + 3));
}

TEST_F(CmdMgrServer, EachMeetingListsAndChangesOnlyItsOwnDocuments)
{
    Member a, b, c;
    ASSERT_TRUE(a.Login(server.Port(), 5, 1));
    ASSERT_TRUE(b.Login(server.Port(), 6, 2));
    ASSERT_TRUE(c.Login(server.Port(), 5, 3));
    for (Member* m : {&a, &b, &c})
        ASSERT_TRUE(m->notify.WaitFor(WBN_LOGIN_OK, 0));
    const BYTE root[16] = {};
    ASSERT_EQ(a.cmd.SendFileRequest(1, root, 0, 3, 0, 0, 800, 600, "doc"), 1);
    ASSERT_TRUE(a.files.WaitCalls(1));
    ASSERT_EQ(server.Folder(5).size(), 1u);
    EXPECT_TRUE(server.Folder(6).empty());
    // One entry: 48 bytes, the 3-letter name "doc" and the same 17 extra bytes.
    const std::string listed = "list " + std::to_string(48 + 3 + 17);

    // The other meeting's member lists nothing, and cannot rename or delete the document.
    ASSERT_EQ(b.cmd.DocRefreshList(), 1);
    ASSERT_TRUE(b.files.WaitCalls(1));
    EXPECT_EQ(b.files.Calls()[0], "list 0");
    BYTE doc[16];
    std::memcpy(doc, server.Folder(5)[0].key, 16);
    ASSERT_EQ(b.cmd.DocRename(doc, "mine"), 1);
    ASSERT_EQ(b.cmd.DocDelete(doc), 1);
    ASSERT_TRUE(b.files.WaitCalls(3));
    // A member of meeting 6 gets null answers, and meeting 5's document keeps its name.
    EXPECT_EQ(b.files.Calls()[1], "rename null null");
    EXPECT_EQ(b.files.Calls()[2], "delete null");
    ASSERT_EQ(server.Folder(5).size(), 1u);
    EXPECT_EQ(server.Folder(5)[0].name, "doc");

    // A member of the same meeting lists it.
    ASSERT_EQ(c.cmd.DocRefreshList(), 1);
    ASSERT_TRUE(c.files.WaitCalls(1));
    EXPECT_EQ(c.files.Calls()[0], listed);
}

TEST(CmdMgrFolder, LongFolderListArrivesInChunks)
{
    qtcpc_Startup();
    CWBServer::Config config;
    // With 1000-byte chunks the server splits the list; the session must join every chunk into a
    // single list call.
    config.listChunk = 1000;
    CWBServer server(config);
    ASSERT_TRUE(server.Start());
    for (int i = 0; i < 100; ++i) {
        CWBServer::FolderItem item;
        // The last byte makes each of the 100 keys distinct.
        item.key[15] = static_cast<BYTE>(i);
        item.name = "folder " + std::to_string(i);
        server.AddFolderItem(5, item);
    }
    Member a;
    ASSERT_TRUE(a.Login(server.Port(), 5, 1));
    ASSERT_TRUE(a.notify.WaitFor(WBN_LOGIN_OK, 0));
    a.cmd.DocRefreshList();
    ASSERT_TRUE(a.files.WaitCalls(1));
    std::size_t total = 0;
    for (int i = 0; i < 100; ++i)
        total += 48 + ("folder " + std::to_string(i)).size();
    EXPECT_EQ(a.files.Calls(), std::vector<std::string>{"list " + std::to_string(total)});
}

TEST(CmdMgrSend, RecordBlockFitsAPeersBuffer)
{
    CCmdMgr cmd;
    Bytes big(kMaxRecordBlock + 1, 1);
    // A block one byte over kMaxRecordBlock is refused; a null pointer is refused too.
    EXPECT_EQ(cmd.SendWBData(big.data(), static_cast<WORD>(big.size())), 0);
    EXPECT_EQ(cmd.SendWBData(nullptr, 5), 0);
    EXPECT_EQ(cmd.SendWBData(big.data(), 10), 0) << "no connection";
    // The largest record message (head, 8 bytes, a 2-byte length and the biggest block) exactly
    // fills a peer's buffer.
    EXPECT_EQ(kHeadSize + 8 + 2 + kMaxRecordBlock, kPeerBuffer);
}

Bytes Msg(WORD cmd, WORD result, const Bytes& payload)
{
    return MakeMessage(cmd, result, payload.data(), payload.size());
}

// Builds a folder-list answer chunk: the total size (32 bits), this chunk's position (32 bits),
// the text length (16 bits), then the text.
Bytes ListChunk(DWORD total, DWORD pos, const std::string& text)
{
    Bytes p;
    qv::wb::ByteWriter w(p);
    w.U32(total);
    w.U32(pos);
    w.U16(static_cast<WORD>(text.size()));
    p.insert(p.end(), text.begin(), text.end());
    return Msg(CMD_STOC_DOC_REFRESHLIST_RESULT, 0, p);
}

Bytes ListChunk(DWORD total, DWORD pos, WORD n)
{
    return ListChunk(total, pos, std::string(n, 'Z'));
}

// Each answer is dispatched at its minimum size and must give one sink call. Shortening the
// payload by one byte with a consistent header must give none. Cutting the last byte while the
// header still claims the full length must also give none.
TEST(CmdMgrDispatch, AnswersAtTheirMinimumAndOneByteShort)
{
    const Bytes key(16, 3);
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        WORD cmd;
        Bytes payload;
        const char* call;
    } cases[] = {
        {CMD_STOC_SENDFILE_RESULT, cat({{2, 0}, key, {4, 0, 0, 0}, {2, 'a', ';'}}), "accepted 2 3 a; 4"},
        {CMD_STOC_DOC_RENAME_RESULT, cat({key, {1, 'x'}}), "rename 3 x"},
        {CMD_STOC_DOC_DELETE_RESULT, key, "delete 3"},
        {CMD_STOC_DOC_MOVE_RESULT, cat({key, key, key}), "move 3 3 3"},
        {CMD_STOC_DOC_NEWFOLDER_RESULT, cat({key, key, {1, 'f'}}), "add 3 3 f"},
        {CMD_STOC_DOC_REFRESHLIST_RESULT, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 9}, "list 1"},
    };
    for (const auto& c : cases) {
        FileLog files;
        // There is no connection here; the test calls Dispatch directly with whole messages.
        CCmdMgr cmd;
        cmd.SetFileTrsMgr(&files);
        auto whole = Msg(c.cmd, 0, c.payload);
        cmd.Dispatch(whole.data(), whole.size());
        EXPECT_EQ(files.Calls(), std::vector<std::string>{c.call}) << std::hex << c.cmd;
        auto shortPayload = c.payload;
        shortPayload.pop_back();
        auto cut = Msg(c.cmd, 0, shortPayload);
        cmd.Dispatch(cut.data(), cut.size());
        EXPECT_EQ(files.Calls().size(), 1u) << "one byte short is dropped: " << std::hex << c.cmd;
        auto lying = whole;
        lying.pop_back();  // wDataLen no longer matches the size
        cmd.Dispatch(lying.data(), lying.size());
        EXPECT_EQ(files.Calls().size(), 1u);
    }
}

TEST(CmdMgrDispatch, RecordBlocksMustLieInsideTheMessage)
{
    FrameLog frame;
    CCmdMgr cmd;
    cmd.SetFrame(&frame);
    // A length of 2 with two record bytes is queued, while a claimed length of 3 exceeds the
    // message and is dropped; likewise the extended form's 1 fits and its 2 does not.
    const auto ok = Msg(CMD_STOC_WBDATA, 0, {2, 0, 4, 1});
    const auto over = Msg(CMD_STOC_WBDATA, 0, {3, 0, 4, 1});
    const auto ex = Msg(CMD_STOC_WBDATA_EX, 0, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 7});
    const auto exShort = Msg(CMD_STOC_WBDATA_EX, 0, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 7});
    for (const auto* m : {&ok, &over, &ex, &exShort})
        cmd.Dispatch(m->data(), m->size());
    CDataBuffer* b = cmd.WBDataQueue().GetDataBuffer(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Bytes(b->GetData(), b->GetData() + b->GetLength()), (Bytes{4, 1}));
    b = cmd.WBDataQueue().GetDataBuffer(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Bytes(b->GetData(), b->GetData() + b->GetLength()), (Bytes{7}));
    // Exactly two blocks were queued.
    EXPECT_EQ(cmd.WBDataQueue().GetDataBuffer(0), nullptr);

    Bytes records(12000, 4);
    Bytes payload = {0xE0, 0x2E};  // 12,000
    payload.insert(payload.end(), records.begin(), records.end());
    const auto large = Msg(CMD_STOC_WBDATA, 0, payload);
    cmd.Dispatch(large.data(), large.size());
    b = cmd.WBDataQueue().GetDataBuffer(0);
    ASSERT_NE(b, nullptr);
    // 12000 bytes is queued whole, so the queue buffer has to enlarge for it.
    EXPECT_EQ(b->GetLength(), 12000u) << "the queue buffer grows";
}

TEST(CmdMgrDispatch, FolderListReassembly)
{
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<std::string> calls;
    } cases[] = {
        {"two chunks", {ListChunk(65000, 0, 40000), ListChunk(65000, 40000, 25000)}, {"list 65000"}},
        {"two million bytes", {ListChunk(2000000, 0, 60000), ListChunk(2000000, 1940000, 60000)}, {}},
        {"position wraps", {ListChunk(100, 0, 10), ListChunk(100, 0xFFFFFFF8u, 90)}, {}},
        {"chunk past the end dropped", {ListChunk(100, 0, 10), ListChunk(100, 1048570, 90)}, {}},
        {"total above 64 MiB refused", {ListChunk(0x04000001, 0, 1)}, {}},
        {"without position 0 nothing", {ListChunk(10, 5, 10)}, {}},
        {"failure", {Msg(CMD_STOC_DOC_REFRESHLIST_RESULT, 1, {})}, {"list 0 null"}},
    };
    for (const auto& c : cases) {
        FileLog files;
        CCmdMgr cmd;
        cmd.SetFileTrsMgr(&files);
        for (const auto& m : c.chunks)
            cmd.Dispatch(m.data(), m.size());
        EXPECT_EQ(files.Calls(), c.calls) << c.name;
    }
    // The two-million list completes once every byte came.
    FileLog files;
    CCmdMgr cmd;
    cmd.SetFileTrsMgr(&files);
    // Forty chunks of 50000 bytes cover all 2000000.
    for (DWORD pos = 0; pos < 2000000; pos += 50000) {
        const auto m = ListChunk(2000000, pos, 50000);
        cmd.Dispatch(m.data(), m.size());
    }
    EXPECT_EQ(files.Calls(), std::vector<std::string>{"list 2000000"});
}

TEST(CmdMgrDispatch, FolderListHandsOnOnlyTheBytesOfThisList)
{
    // Each case follows a complete list "0123456789" on the same session, whose bytes stay
    // in the buffer; a list that does not add up is dropped, and the next one still comes.
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
    } cases[] = {
        {"overlapping chunk", {ListChunk(10, 0, "abcd"), ListChunk(10, 2, "efghij")}},
        {"chunk past the total", {ListChunk(10, 0, "abcdefgh"), ListChunk(10, 10, "xy")}},
        {"chunk across the total", {ListChunk(10, 0, "abcdefgh"), ListChunk(10, 8, "xyz")}},
        {"a chunk twice", {ListChunk(10, 0, "ab"), ListChunk(10, 2, "cdef"), ListChunk(10, 2, "cdef")}},
        {"gap then overlap", {ListChunk(10, 0, "abc"), ListChunk(10, 5, "fghij"), ListChunk(10, 4, "ef")}},
    };
    for (const auto& c : cases) {
        FileLog files;
        CCmdMgr cmd;
        cmd.SetFileTrsMgr(&files);
        const auto first = ListChunk(10, 0, "0123456789");
        cmd.Dispatch(first.data(), first.size());
        ASSERT_EQ(files.Calls(), std::vector<std::string>{"list 10"}) << c.name;
        for (const auto& m : c.chunks)
            cmd.Dispatch(m.data(), m.size());
        EXPECT_EQ(files.Calls(), std::vector<std::string>{"list 10"})
            << c.name << ": " << std::string(files.list.begin(), files.list.end());
        // The six-byte list must arrive as exactly "klmnop", with no byte of the earlier or
        // rejected lists mixed in.
        const Bytes next[] = {ListChunk(6, 0, "klm"), ListChunk(6, 3, "nop")};
        for (const auto& m : next)
            cmd.Dispatch(m.data(), m.size());
        EXPECT_EQ(files.Calls(), (std::vector<std::string>{"list 10", "list 6"})) << c.name;
        EXPECT_EQ(std::string(files.list.begin(), files.list.end()), "klmnop") << c.name;
    }
    // An empty list is complete at once.
    FileLog files;
    CCmdMgr cmd;
    cmd.SetFileTrsMgr(&files);
    // A total of 0 completes with the first chunk.
    const auto empty = ListChunk(0, 0, "");
    cmd.Dispatch(empty.data(), empty.size());
    EXPECT_EQ(files.Calls(), std::vector<std::string>{"list 0"});
}

TEST(CmdMgrDispatch, LoginAnswers)
{
    NotifyLog notify;
    FrameLog frame;
    CCmdMgr cmd;
    cmd.SetNotify(&notify);
    cmd.SetFrame(&frame);
    // A refusal with result 3 is reported as {1, 3} and an acceptance as {2, 0}. The unknown
    // command 0x7777 adds no code, and only the acceptance counts as a frame login.
    const auto refused = Msg(CMD_STOC_LOGININ, 3, {});
    const auto accepted = Msg(CMD_STOC_LOGININ, 0, {});
    const auto unknown = Msg(0x7777, 0, {});
    cmd.Dispatch(refused.data(), refused.size());
    cmd.Dispatch(accepted.data(), accepted.size());
    cmd.Dispatch(unknown.data(), unknown.size());
    EXPECT_EQ(notify.Codes(), (std::vector<std::pair<int, int>>{{1, 3}, {2, 0}}));
    EXPECT_EQ(frame.Logins(), 1);
}

}  // namespace
