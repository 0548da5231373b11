// The shared task machinery: page list, argument checks, state query, connect tries and
// a stop that never waits on a connect.

#include <gtest/gtest.h>

#include <future>

#include "common/testing/WaitUntil.h"
#include "filetransfer/CPageList.h"
#include "filetransfer/CReceiveManager.h"
#include "filetransfer/CSendManager.h"
#include "filetransfer/tests/TransferFixture.h"
#include "platform/tests/TempDir.h"

using namespace fttest;

namespace {

// Before any limit every request is refused; with limit 6 only indexes 0 to 5 are taken. Each
// accepted request goes to the front: requesting 5, then 2, then 5 again leaves 5 before 2, with 5
// moved rather than added twice, so Count is 2.
TEST(PageList, RequestedIndexGoesToTheFrontWithinTheLimit)
{
    CPageList list;
    EXPECT_EQ(list.RequestPage(0), 0);  // no limit yet
    list.SetLimit(6);
    // An empty list pops -1.
    EXPECT_EQ(list.PopPage(), -1);
    EXPECT_EQ(list.RequestPage(6), 0);
    EXPECT_EQ(list.RequestPage(-1), 0);
    EXPECT_EQ(list.RequestPage(5), 1);
    EXPECT_EQ(list.RequestPage(2), 1);
    EXPECT_EQ(list.RequestPage(5), 1);  // moved, not doubled
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.PopPage(), 5);
    EXPECT_EQ(list.PopPage(), 2);
    EXPECT_EQ(list.PopPage(), -1);
    // PushFront puts 1 in the list directly, and after Clear it is no longer found.
    list.PushFront(1);
    EXPECT_TRUE(list.Find(1));
    list.Clear();
    EXPECT_FALSE(list.Find(1));
}

TEST(TaskBase, StatusValuesAndTaskIds)
{
    // The status codes are the fixed values 0xF0000001 to 0xF0000005.
    EXPECT_EQ(FTP_STATUS_FINISHED, 0xF0000001u);
    EXPECT_EQ(FTP_STATUS_BADTASK, 0xF0000002u);
    EXPECT_EQ(FTP_STATUS_CREATED, 0xF0000003u);
    EXPECT_EQ(FTP_STATUS_RUNNING, 0xF0000004u);
    EXPECT_EQ(FTP_STATUS_CONNECTFAILED, 0xF0000005u);
    // Uploads count up from 1, downloads down from -3, in this process's order.
    DeadPort dead;
    const qvfile::FileId id{};
    const char* files[] = {"/nonexistent/x"};
    CSendManager up1, up2;
    CReceiveManager down1, down2;
    // Each start returns an id even though nobody listens on the port, because the connect happens
    // after the start returns. Uploads get 1 and 2 and downloads -3 and -4, whatever the
    // interleaving of the calls.
    const int a = up1.SendFile(1, id.data(), 2, files, "127.0.0.1", dead.Port(), 1, FALSE);
    const int b = down1.RecFile(1, id.data(), 2, files, "127.0.0.1", dead.Port(), 1, FALSE, 0);
    const int c = up2.SendFile(1, id.data(), 2, files, "127.0.0.1", dead.Port(), 1, FALSE);
    const int d = down2.RecFile(1, id.data(), 2, files, "127.0.0.1", dead.Port(), 1, FALSE, 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(b, -3);
    EXPECT_EQ(d, -4);
    EXPECT_EQ(up1.GetTaskId(), 1);
    EXPECT_EQ(down2.GetTaskId(), -4);
}

TEST(TaskBase, RefusedArgumentsStartNothing)
{
    const qvfile::FileId id{};
    const char* one[] = {"/tmp/x"};
    const std::string longPath(260, 'p');
    const char* tooLong[] = {longPath.c_str()};
    const char* missing[] = {nullptr};
    // Every case must make both SendFile and RecFile return 0 and leave the task in
    // FTP_STATUS_CREATED. Port 65536 has 0 in its low 16 bits and is refused like port 0; the
    // address case is 32 characters long and the path case 260.
    struct Case {
        const char* what;
        const char* const* files;
        const BYTE* fileId;
        const char* address;
        int port;
        int count;
    } cases[] = {
        {"no list", nullptr, id.data(), "127.0.0.1", 9, 1},
        {"count 0", one, id.data(), "127.0.0.1", 9, 0},
        {"no id", one, nullptr, "127.0.0.1", 9, 1},
        {"no address", one, id.data(), nullptr, 9, 1},
        {"port 0", one, id.data(), "127.0.0.1", 0, 1},
        {"port 65536 is 0", one, id.data(), "127.0.0.1", 65536, 1},
        {"address of 32", one, id.data(), "127.000.000.001.127.000.000.0001", 9, 1},
        {"path of 260", tooLong, id.data(), "127.0.0.1", 9, 1},
        {"null path", missing, id.data(), "127.0.0.1", 9, 1},
    };
    for (const Case& c : cases) {
        CSendManager send;
        EXPECT_EQ(send.SendFile(1, c.fileId, 2, c.files, c.address, c.port, c.count, FALSE), 0) << c.what;
        CReceiveManager recv;
        EXPECT_EQ(recv.RecFile(1, c.fileId, 2, c.files, c.address, c.port, c.count, FALSE, 0), 0) << c.what;
        EXPECT_EQ(send.Status(), FTP_STATUS_CREATED) << c.what;
    }
}

// With the retry wait cut to 1, the task makes ten connects to the dead port and then ends in
// FTP_STATUS_CONNECTFAILED, which GetState also returns. The target file is never created.
TEST(TaskBase, FirstConnectGivesUpAfterTenTries)
{
    DeadPort dead;
    const qvfile::FileId id{};
    const char* files[] = {"/nonexistent/x"};
    CReceiveManager task;
    task.SetRetryWait(1);
    ASSERT_LT(task.RecFile(1, id.data(), 2, files, "127.0.0.1", dead.Port(), 1, FALSE, 0), 0);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return task.Status() == FTP_STATUS_CONNECTFAILED; }));
    EXPECT_EQ(task.ConnectAttempts(), 10);
    int index = 0, percent = 0, done = 0;
    EXPECT_EQ(task.GetState(&index, &percent, &done), FTP_STATUS_CONNECTFAILED);
    EXPECT_FALSE(Exists("/nonexistent/x"));
}

// Page mode (the whiteboard's documents): no page is current before the server answers,
// and a server that never answers must still end the task for whoever polls its state.
TEST(TaskBase, APageModeTaskThatCannotConnectReportsItsEnd)
{
    DeadPort dead;
    const qvfile::FileId id{};
    qv::test::TempDir dir;
    const std::string p1 = dir / "p1.jpg", p2 = dir / "p2.jpg";
    qv::test::WriteFile(p1, "page one");
    qv::test::WriteFile(p2, "page two");
    const char* files[] = {p1.c_str(), p2.c_str()};
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        std::unique_ptr<CFtpMgrBase> task;
        if (upload) {
            auto send = std::make_unique<CSendManager>();
            send->SetRetryWait(1);
            // Page mode is set before SendFile; the download side gets it from RecFileByPage
            // instead.
            send->SetPageMode(TRUE);
            ASSERT_NE(send->SendFile(1, id.data(), 2, files, "127.0.0.1", dead.Port(), 2, FALSE), 0);
            task = std::move(send);
        } else {
            auto recv = std::make_unique<CReceiveManager>();
            recv->SetRetryWait(1);
            const std::string q1 = dir / "q1.jpg", q2 = dir / "q2.jpg";
            const char* targets[] = {q1.c_str(), q2.c_str()};
            ASSERT_NE(recv->RecFileByPage(1, id.data(), 2, targets, "127.0.0.1", dead.Port(), 2, FALSE), 0);
            task = std::move(recv);
        }
        // The outputs start at -1, so the checks prove that GetState wrote index 0 and done 0.
        int index = -1, percent = 0, done = -1;
        ASSERT_TRUE(
            qv::test::WaitUntil([&] { return task->GetState(&index, &percent, &done) == FTP_STATUS_CONNECTFAILED; }));
        EXPECT_EQ(done, 0);
        EXPECT_EQ(index, 0);
    }
}

TEST(TaskBase, StopEndsTheWaitBetweenTriesAtOnce)
{
    DeadPort dead;
    const qvfile::FileId id{};
    const char* files[] = {"/nonexistent/x"};
    // The default pause between tries is 3 s, so ten tries span nine pauses, 27 s.
    auto task = std::make_unique<CSendManager>();  // the real 3 s pause
    ASSERT_GT(task->SendFile(1, id.data(), 2, files, "127.0.0.1", dead.Port(), 1, FALSE), 0);
    // The stop comes right after the first attempt, so it must wake the pause at once and leave
    // the attempt count at 1.
    ASSERT_TRUE(qv::test::WaitUntil([&] { return task->ConnectAttempts() == 1; }));
    auto stopped = std::async(std::launch::async, [&] { task->StopTask(); });
    // Well below the 27 s of ten tries.
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(task->ConnectAttempts(), 1);
}

// The hanging port keeps the first connect pending. StopTask on another thread must return within
// 10 s, make no further attempt and leave the task not running.
TEST(TaskBase, StopNeverWaitsOnAHangingConnect)
{
    HangingPort hanging;
    const qvfile::FileId id{};
    const char* files[] = {"/nonexistent/x"};
    auto task = std::make_unique<CReceiveManager>();
    ASSERT_LT(task->RecFile(1, id.data(), 2, files, "127.0.0.1", hanging.Port(), 1, FALSE, 0), 0);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return task->ConnectAttempts() == 1; }));
    auto stopped = std::async(std::launch::async, [&] { task->StopTask(); });
    // The transport gives a connect 15 s; the stop must not wait for that.
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(task->ConnectAttempts(), 1);
    EXPECT_NE(task->Status(), FTP_STATUS_RUNNING);
}

class TaskState : public TransferTest {};

// File 1 holds 1,000 bytes and file 2 none. After the finish GetState returns 2, an empty current
// file reports 1 percent rather than 0, and index 2 equals the server index the last file was
// stored under.
TEST_F(TaskState, PercentOfTheCurrentFileAndOneForAnEmptyOne)
{
    m_server.PutFile(kConf, Id(), 1, kPassword, Bytes(1000, 1));
    m_server.PutFile(kConf, Id(), 2, kPassword, "");
    const std::string a = Path("a"), b = Path("b");
    const char* files[] = {a.c_str(), b.c_str()};
    CReceiveManager task;
    ASSERT_LT(task.RecFile(kConf, Id().data(), kPassword, files, "127.0.0.1", m_server.Port(), 2, FALSE, 0), 0);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return task.Status() == FTP_STATUS_FINISHED; }));
    int index = 0, percent = 0, done = 0;
    EXPECT_EQ(task.GetState(&index, &percent, &done), 2u);
    EXPECT_EQ(percent, 1);  // the current (last) file is empty
    EXPECT_EQ(done, 2);
    EXPECT_EQ(index, 2);
}
}  // namespace
