// libQuvlF.so through its exports, as the file panel, the whiteboard and the upgrade
// program call it. Every test runs in its own process, so task ids start afresh.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "common/testing/WaitUntil.h"
#include "filetransfer/QuvlF.h"
#include "filetransfer/tests/TransferFixture.h"

using namespace fttest;

namespace {

class Exports : public TransferTest {};

// Refused starts return 0 without reaching the server. The first valid download then takes -3 and
// the next -4, and the first upload takes 1.
TEST_F(Exports, FirstIdsAndRefusedStarts)
{
    const std::string a = Path("a");
    const char* files[] = {a.c_str()};
    // A file count of 0, a null address and port 0 are each refused with 0, for upload and
    // download alike.
    EXPECT_EQ(QuvlF_SendFile(kConf, Id().data(), kPassword, files, "127.0.0.1", m_server.Port(), 0, FALSE), 0);
    EXPECT_EQ(QuvlF_SendFile(kConf, Id().data(), kPassword, files, nullptr, m_server.Port(), 1, FALSE), 0);
    EXPECT_EQ(QuvlF_SendFile(kConf, Id().data(), kPassword, files, "127.0.0.1", 0, 1, FALSE), 0);
    EXPECT_EQ(QuvlF_RecFile(kConf, Id().data(), kPassword, files, "127.0.0.1", 0, 1, FALSE, 0), 0);
    // None of the refused calls opened a connection to the server.
    EXPECT_EQ(m_server.Connections(), 0);

    m_server.PutFile(kConf, Id(), 1, kPassword, "x");
    const int rec = QuvlF_RecFile(kConf, Id().data(), kPassword, files, "127.0.0.1", m_server.Port(), 1, FALSE, 0);
    EXPECT_EQ(rec, -3);
    EXPECT_EQ(QuvlF_SendFile(kConf, Id().data(), kPassword, files, "127.0.0.1", m_server.Port(), 1, FALSE), 1);
    EXPECT_EQ(QuvlF_RecFileByPage(kConf, Id().data(), kPassword, files, "127.0.0.1", m_server.Port(), 1, FALSE, TRUE),
              -4);
    // Stopping each started task, upload or download, returns 1.
    EXPECT_EQ(QuvlF_StopRec(-3), 1);
    EXPECT_EQ(QuvlF_StopSend(1), 1);
    EXPECT_EQ(QuvlF_StopRec(-4), 1);
}

TEST_F(Exports, StateOfAFinishedDownloadAndStopsOfUnknownIds)
{
    m_server.PutFile(kConf, Id(), 1, kPassword, "first");
    m_server.PutFile(kConf, Id(), 2, kPassword, "second");
    const std::string a = Path("a"), b = Path("b");
    const char* files[] = {a.c_str(), b.c_str()};
    const int id = QuvlF_RecFile(kConf, Id().data(), kPassword, files, "127.0.0.1", m_server.Port(), 2, FALSE, 0);
    ASSERT_LT(id, 0);
    int index = 0, percent = 0, done = 0;
    // The test polls until the state call returns 2, the number of files it expects finished; done
    // then also reports 2.
    ASSERT_TRUE(qv::test::WaitUntil([&] { return QuvlF_GetRecState(id, &index, &percent, &done) == 2; }));
    EXPECT_EQ(done, 2);
    EXPECT_EQ(ReadFile(b), "second");

    // A stop for an id no upload has, 77 or a download's id, still returns 1 and leaves the
    // download alone, as its state query still answers 2 on the next line.
    EXPECT_EQ(QuvlF_StopSend(77), 1);
    EXPECT_EQ(QuvlF_StopSend(id), 1);  // a download id is no upload
    EXPECT_EQ(QuvlF_GetRecState(id, &index, &percent, &done), 2);
    int i = 11, p = 12, d = 13;
    // An unknown upload id makes the state query return 0 and leaves the three outputs untouched,
    // as the 11, 12 and 13 they were set to show.
    EXPECT_EQ(QuvlF_GetSendState(5, &i, &p, &d), 0);
    EXPECT_EQ(QuvlF_GetSendState(id, &i, &p, &d), 0);
    EXPECT_EQ((std::vector<int>{i, p, d}), (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(QuvlF_RequestRecPage(id, 0), 0);  // not in page mode
    EXPECT_EQ(QuvlF_RequestSendPage(id, 0), 0);

    EXPECT_EQ(QuvlF_StopRec(id), 1);
    // After the stop the download id is no longer known, so its state query returns 0.
    EXPECT_EQ(QuvlF_GetRecState(id, &i, &p, &d), 0);
}

// Three files of 10,000 to 10,002 bytes are uploaded. The page-mode download that follows moves
// nothing until a page is asked for.
TEST_F(Exports, PagedUploadAndDownloadThroughTheExports)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(Path("up" + std::to_string(i)));
        WriteFile(paths.back(), Bytes(10000 + i, 70 + i));
    }
    const char* files[] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
    const int up =
        QuvlF_SendFileEx(kConf, Id().data(), kPassword, files, "127.0.0.1", m_server.Port(), 3, FALSE, TRUE, TRUE);
    ASSERT_GT(up, 0);
    int index = 0, percent = 0, done = 0;
    ASSERT_TRUE(qv::test::WaitUntil([&] { return QuvlF_GetSendState(up, &index, &percent, &done) == 3; }));
    EXPECT_EQ(QuvlF_StopSend(up), 1);

    const std::string d0 = Path("down0"), d1 = Path("down1"), d2 = Path("down2");
    const char* down[] = {d0.c_str(), d1.c_str(), d2.c_str()};
    const int rec =
        QuvlF_RecFileByPage(kConf, Id().data(), kPassword, down, "127.0.0.1", m_server.Port(), 3, TRUE, TRUE);
    ASSERT_LT(rec, 0);
    // Before any page is requested, the download reports FTP_STATUS_BADTASK.
    EXPECT_EQ(QuvlF_GetRecState(rec, &index, &percent, &done), int(FTP_STATUS_BADTASK));
    // Asking for page 2 fetches only down2; down0 is never written.
    EXPECT_EQ(QuvlF_RequestRecPage(rec, 2), 1);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return fttest::Exists(d2) && ReadFile(d2) == ReadFile(paths[2]); }));
    EXPECT_FALSE(fttest::Exists(d0));
    EXPECT_EQ(QuvlF_StopRec(rec), 1);
}

// The stop runs on its own thread, so a stop stuck behind the pending connect shows as a failed 10
// s wait instead of hanging the test.
TEST(ExportsAlone, StopNeverBlocksOnAConnect)
{
    HangingPort hanging;
    const qvfile::FileId id{};
    const char* files[] = {"/nonexistent/f"};
    const int task = QuvlF_RecFile(1, id.data(), 2, files, "127.0.0.1", hanging.Port(), 1, FALSE, 0);
    ASSERT_LT(task, 0);
    auto stopped = std::async(std::launch::async, [&] { return QuvlF_StopRec(task); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(stopped.get(), 1);
}

// strlwr lowers ASCII letters in place and returns its argument. Digits, dots, dashes and
// underscores stay as they are, and a null argument gives null back.
TEST(ExportsAlone, StrlwrLowersInPlace)
{
    char text[] = "Photo.JPG";
    EXPECT_EQ(strlwr(text), text);
    EXPECT_STREQ(text, "photo.jpg");
    char mixed[] = "a1.B2-C_d";
    strlwr(mixed);
    EXPECT_STREQ(mixed, "a1.b2-c_d");
    EXPECT_EQ(strlwr(nullptr), nullptr);
}
}  // namespace
