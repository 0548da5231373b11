// The download task against the reference file server on loopback: files written, what
// the server is asked, resumption, compression and page order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "common/testing/WaitUntil.h"
#include "filetransfer/CReceiveManager.h"
#include "filetransfer/CSendManager.h"
#include "filetransfer/GzipFile.h"
#include "filetransfer/tests/TransferFixture.h"

using namespace fttest;

namespace {

// Shared helpers for the download tests. Each one drives a CReceiveManager against the fixture's
// loopback server and inspects the server's events or the test folder afterwards.
class Download : public TransferTest {
protected:
    // Starts a task without waiting. Page mode calls RecFileByPage, which takes no extra value, so
    // extra is dropped there. The pointers in paths refer to the caller's strings, which outlive
    // the call.
    std::unique_ptr<CReceiveManager> Start(const std::vector<std::string>& files, BOOL compress = FALSE, WORD extra = 0,
                                           BOOL pageMode = FALSE)
    {
        auto task = std::make_unique<CReceiveManager>();
        // A short retry wait keeps the retries after refusals and dropped links quick.
        task->SetRetryWait(10);
        std::vector<const char*> paths;
        for (const auto& f : files)
            paths.push_back(f.c_str());
        const int id = pageMode ? task->RecFileByPage(kConf, Id().data(), kPassword, paths.data(), "127.0.0.1",
                                                      m_server.Port(), int(paths.size()), compress)
                                : task->RecFile(kConf, Id().data(), kPassword, paths.data(), "127.0.0.1",
                                                m_server.Port(), int(paths.size()), compress, extra);
        // These tests expect a successful start of a download task to return a negative id.
        EXPECT_LT(id, 0);
        return task;
    }
    std::unique_ptr<CReceiveManager> Run(const std::vector<std::string>& files, BOOL compress = FALSE, WORD extra = 0)
    {
        // Start and then wait for FTP_STATUS_FINISHED. A task that never finishes fails the
        // expectation and still returns.
        auto task = Start(files, compress, extra);
        EXPECT_TRUE(qv::test::WaitUntil([&] { return task->Status() == FTP_STATUS_FINISHED; }));
        return task;
    }
    // Offers a file on the server, gzip-compressed when asked.
    void Offer(WORD index, const std::string& content, bool compress = false)
    {
        // Uncompressed content goes to the server as it is. Compressed content takes a round trip
        // through two files in the test folder.
        if (!compress) {
            m_server.PutFile(kConf, Id(), index, kPassword, content);
            return;
        }
        WriteFile(Path("offer"), content);
        std::string error;
        // An ASSERT in this void helper leaves only the helper, so a failed compression leaves the
        // test running without the offer.
        ASSERT_TRUE(qvfile::GzipCompress(Path("offer"), Path("offer.gz"), error)) << error;
        m_server.PutFile(kConf, Id(), index, kPassword, ReadFile(Path("offer.gz")));
        // Both helper files are removed so that FolderNames sees only what the downloads left.
        std::filesystem::remove(Path("offer"));
        std::filesystem::remove(Path("offer.gz"));
    }
    // Gives the start position of every download request the server saw, plain or extended, in
    // arrival order. A nonzero entry is a resume, and upload requests are not counted.
    std::vector<DWORD> Positions()
    {
        std::vector<DWORD> out;
        for (const auto& e : m_server.Events())
            if (e.wCmd == CMD_FILE_CTOS_REQRECV || e.wCmd == CMD_FILE_CTOS_REQRECV_EX)
                out.push_back(e.dwPosition);
        return out;
    }
    // Sorted so comparisons ignore directory order; any temporary file left by a task shows up as
    // an extra name.
    std::vector<std::string> FolderNames()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Download, ThreeFilesWithTheSecondRefusedFetchTheOthers)
{
    Offer(1, Bytes(9000, 1));
    Offer(2, Bytes(9000, 2));
    Offer(3, Bytes(9000, 3));
    // The refused file 2 is asked for five times before the task moves on to file 3, as the
    // request list traces.
    m_server.RefuseFile(2, true);
    auto task = Run({Path("a"), Path("b"), Path("c")});
    EXPECT_EQ(ReadFile(Path("a")), Bytes(9000, 1));
    EXPECT_EQ(ReadFile(Path("c")), Bytes(9000, 3));
    EXPECT_FALSE(Exists(Path("b")));
    EXPECT_EQ(Requests(CMD_FILE_CTOS_REQRECV), (std::vector<int>{1, 2, 2, 2, 2, 2, 3}));
    // The task is finished once it has sent the last end-of-file; the server reads it later.
    EXPECT_TRUE(qv::test::WaitUntil([&] { return Requests(CMD_FILE_TRANS_FILEEOF).size() >= 2; }));
    EXPECT_EQ(Requests(CMD_FILE_TRANS_FILEEOF), (std::vector<int>{1, 3}));
    int index = 0, percent = 0, done = 0;
    // done counts the two files written (1 and 3), although the refused one is skipped.
    EXPECT_EQ(task->GetState(&index, &percent, &done), 2u);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(percent, 100);
}

TEST_F(Download, ExistingPartIsResumedAndTheRestAppended)
{
    const std::string content = Bytes(30000, 4);
    Offer(1, content);
    // A 1000-byte prefix already on disk makes the only request start at 1000, so 29000 bytes are
    // fetched and appended.
    WriteFile(Path("f"), content.substr(0, 1000));
    Run({Path("f")});
    EXPECT_EQ(Positions(), (std::vector<DWORD>{1000}));
    EXPECT_EQ(ReadFile(Path("f")), content);
}

TEST_F(Download, FaultsAreSurvivedAndTheFileEndsByteIdentical)
{
    struct Case {
        const char* what;
        std::function<void(CFileServer&)> fault;
        bool compress;
        bool resumes;  // the second request starts past 0
    } cases[] = {
        {"link dropped", [](CFileServer& s) { s.BreakAfter(50000); }, false, true},
        {"link dropped, compressed", [](CFileServer& s) { s.BreakAfter(50000); }, true, true},
        {"data past the total", [](CFileServer& s) { s.SendPastTotal(100); }, false, true},
        {"wrong version", [](CFileServer& s) { s.SetWrongVersion(1); }, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new id byte per case gives the server a distinct file each time, and a fill value of
        // 40 + n keeps contents apart.
        m_id[1] = BYTE(++n);
        const std::string content = Bytes(150000, 40 + n);
        Offer(1, content, c.compress);
        const std::string path = Path("f" + std::to_string(n));
        // Events from earlier cases stay in the server log, so positions are read from this index
        // on.
        const std::size_t before = Positions().size();
        c.fault(m_server);
        auto task = Run({path}, c.compress);
        EXPECT_EQ(Sha256(ReadFile(path)), Sha256(content));
        const std::vector<DWORD> positions = Positions();
        ASSERT_GE(positions.size(), before + 2);
        // Every case first asks from 0. After a wrong version the retry starts from 0 again, while
        // a drop or overflow resumes past 0.
        EXPECT_EQ(positions[before], 0u);
        EXPECT_EQ(positions[before + 1] > 0, c.resumes);
        int index = 0, percent = 0, done = 0;
        EXPECT_EQ(task->GetState(&index, &percent, &done), 1u);
    }
    // Nothing but the downloaded files is left: no temporary or uncompress copies.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"f1", "f2", "f3", "f4"}));
}

TEST_F(Download, EmptyFileCompletesAndALongerFileIsCut)
{
    Offer(1, "");
    Offer(2, "short");
    // The old 25-byte file is longer than the 5 bytes offered. Unlike the resume case, it ends cut
    // to the offer rather than kept.
    WriteFile(Path("b"), "a much longer old content");
    auto task = Run({Path("a"), Path("b")});
    EXPECT_TRUE(Exists(Path("a")));
    EXPECT_EQ(ReadFile(Path("a")), "");
    EXPECT_EQ(ReadFile(Path("b")), "short");
    int index = 0, percent = 0, done = 0;
    EXPECT_EQ(task->GetState(&index, &percent, &done), 2u);
}

// The caller knows how large the file is meant to be: a larger one lands nowhere, the
// files after it still come, and the task's end says why one is missing.
TEST_F(Download, AFileLargerThanTheCeilingIsNotWrittenAndTheTaskSaysSo)
{
    Offer(1, Bytes(20u * 1000 * 1000, 3));
    Offer(2, "ten bytes!");
    CReceiveManager task;
    task.SetRetryWait(10);
    // A ceiling of 10 bytes: the 20 MB file exceeds it, and "ten bytes!" is exactly 10, so it is
    // accepted.
    task.SetMaxFileSize(10);
    const std::string big = Path("big"), small = Path("small");
    const char* files[] = {big.c_str(), small.c_str()};
    ASSERT_LT(task.RecFile(kConf, Id().data(), kPassword, files, "127.0.0.1", m_server.Port(), 2, FALSE, 0), 0);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return task.Status() == FTP_STATUS_TOOLARGE; }));
    int index = 0, percent = 0, done = 0;
    EXPECT_EQ(task.GetState(&index, &percent, &done), FTP_STATUS_TOOLARGE);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(Exists(big));
    EXPECT_EQ(ReadFile(small), "ten bytes!") << "a file of exactly the ceiling is taken";
}

TEST_F(Download, CompressedDownloadReplacesTheUsersFileOnlyWhenWhole)
{
    const std::string content = std::string(50000, 'z') + Bytes(50000, 5);
    Offer(1, content, true);
    WriteFile(Path("keep"), "the user's old file");
    // First run: the server refuses, so the compressed download never completes and the user's
    // file must stay as it was.
    m_server.RefuseFile(1, true);
    Run({Path("keep")}, TRUE);
    EXPECT_EQ(ReadFile(Path("keep")), "the user's old file");
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"keep"}));

    m_server.RefuseFile(1, false);
    // Second run: the link breaks after 20000 bytes, and the compressed download must resume and
    // only then replace the file.
    m_server.BreakAfter(20000);
    Run({Path("keep")}, TRUE);
    EXPECT_EQ(ReadFile(Path("keep")), content);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"keep"}));
}

// A page that inflates beyond what its stream announces, or that announces more than any
// page may be, fails: the task goes on, and neither the page nor a part of it is left.
TEST_F(Download, AGzipBombFailsAndLeavesNoPartialFile)
{
    // 8 MiB of zeros compress to under 64 KiB, which the assertion below checks.
    WriteFile(Path("zeros"), std::string(8u << 20, '\0'));
    std::string error;
    ASSERT_TRUE(qvfile::GzipCompress(Path("zeros"), Path("zeros.gz"), error)) << error;
    std::filesystem::remove(Path("zeros"));
    std::string bomb = ReadFile(Path("zeros.gz"));
    std::filesystem::remove(Path("zeros.gz"));
    ASSERT_LT(bomb.size(), 64u * 1024);
    // Overwrites the gzip trailer's last four bytes, the announced uncompressed size, low byte
    // first. For example, 1024 becomes 00 04 00 00.
    const auto announce = [&bomb](unsigned long size) {
        std::string lying = bomb;
        for (int i = 0; i < 4; ++i)
            lying[lying.size() - 4 + std::size_t(i)] = char(size >> (8 * i));
        return lying;
    };
    // Page 1 announces 1024 but inflates to 8 MiB; page 2 announces one byte over kMaxInflated.
    // Only page 3 is real.
    m_server.PutFile(kConf, Id(), 1, kPassword, announce(1024));
    m_server.PutFile(kConf, Id(), 2, kPassword, announce(qvfile::kMaxInflated + 1));
    Offer(3, "a real page", true);
    auto task = Run({Path("small"), Path("huge"), Path("page")}, TRUE);
    int index = 0, percent = 0, done = 0;
    EXPECT_EQ(task->GetState(&index, &percent, &done), 1u);
    EXPECT_EQ(ReadFile(Path("page")), "a real page");
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"page"}));
}

// A link planted under a download's name is not followed: the file it points to is not
// written, whether the download is plain or compressed.
TEST_F(Download, ADownloadIntoASymlinkIsRefused)
{
    Offer(1, "offered bytes");
    WriteFile(Path("outside"), "the user's own file");
    std::filesystem::create_symlink(Path("outside"), Path("target"));
    // Start rather than Run, because the finish is awaited explicitly here before the planted link
    // is checked.
    auto task = Start({Path("target")});
    ASSERT_TRUE(qv::test::WaitUntil([&] { return task->Status() == FTP_STATUS_FINISHED; }));
    EXPECT_EQ(ReadFile(Path("outside")), "the user's own file");
    // The task may take the planted link away; it never becomes the download.
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Path("target"))));

    Offer(1, "compressed bytes", true);
    // The link is planted under the name this test gives the compressed download's part file.
    std::filesystem::create_symlink(Path("outside"), Path("packed.part.zip"));
    auto packed = Start({Path("packed")}, TRUE);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return packed->Status() == FTP_STATUS_FINISHED; }));
    EXPECT_EQ(ReadFile(Path("outside")), "the user's own file");
    EXPECT_FALSE(std::filesystem::exists(Path("packed")));
}

TEST_F(Download, ExtraValueGoesWithEveryRequest)
{
    Offer(1, "one");
    Offer(2, "two");
    // A nonzero extra makes every request the extended form carrying 0x0203; no plain request may
    // appear.
    Run({Path("1"), Path("2")}, FALSE, 0x0203);
    const auto events = m_server.Events();
    int extended = 0;
    for (const auto& e : events) {
        if (e.wCmd == CMD_FILE_CTOS_REQRECV_EX) {
            ++extended;
            EXPECT_EQ(e.wExtra, 0x0203);
        }
        EXPECT_NE(e.wCmd, CMD_FILE_CTOS_REQRECV);
    }
    EXPECT_EQ(extended, 2);
    EXPECT_EQ(ReadFile(Path("2")), "two");
}

TEST_F(Download, PageModeWaitsForPagesAndTakesTheLatestFirst)
{
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        Offer(WORD(i + 1), Bytes(2000, 60 + i));
        files.push_back(Path("p" + std::to_string(i)));
    }
    auto task = Start(files, FALSE, 0, TRUE);
    int index = -1, percent = -1, done = -1;
    // Before any page is asked for, the state reads BADTASK with index 0, percent 1 and done 0.
    EXPECT_EQ(task->GetState(&index, &percent, &done), FTP_STATUS_BADTASK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(percent, 1);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(qv::test::WaitUntil([&] { return m_server.Connections() == 1; }));

    // Holding requests keeps page 0 in flight, so the calls below meet a page being fetched.
    m_server.HoldRequests(true);
    EXPECT_EQ(task->RequestPage(0), 1);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return m_server.CountEvents(CMD_FILE_CTOS_REQRECV) == 1; }));
    EXPECT_EQ(task->RequestPage(0), 0);  // being fetched
    // Page 6 is past the six files (pages 0 to 5) and is refused with 0.
    EXPECT_EQ(task->RequestPage(6), 0);
    EXPECT_EQ(task->RequestPage(5), 1);
    EXPECT_EQ(task->RequestPage(2), 1);
    m_server.HoldRequests(false);
    // A page's end goes to the server before the task counts it done.
    ASSERT_TRUE(qv::test::WaitUntil([&] {
        task->GetState(&index, &percent, &done);
        return done == 3 && m_server.CountEvents(CMD_FILE_TRANS_FILEEOF) == 3;
    }));
    // Server indices are page + 1. The order 1, 3, 6 shows page 2, asked last, fetched before page
    // 5, and page 1 was never asked for.
    EXPECT_EQ(Requests(CMD_FILE_CTOS_REQRECV), (std::vector<int>{1, 3, 6}));
    for (int i : {0, 2, 5})
        EXPECT_EQ(ReadFile(files[std::size_t(i)]), Bytes(2000, 60 + i));
    EXPECT_FALSE(Exists(files[1]));
    EXPECT_EQ(task->RequestPage(2), 0);  // finished
    // With pages still unasked the task keeps running. Only StopTask brings it to FINISHED.
    EXPECT_EQ(task->GetState(&index, &percent, &done), FTP_STATUS_RUNNING);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(done, 3);
    task->StopTask();
    EXPECT_EQ(task->Status(), FTP_STATUS_FINISHED);
}
}  // namespace

namespace {

// A missing or unreadable file counts as 0 bytes, so the wait below simply keeps polling.
std::uintmax_t SizeOnDisk(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Two members fetch a file while it uploads; the upload's link breaks at 10 MB and its
// request to go on waits at the server, one download's link breaks at 3 MB and resumes.
// What each download reports counts the bytes it holds, the ones from before the resume
// included: it never goes back, and both files end whole.
// What a download may hold unwritten in its buffer.
constexpr std::uintmax_t kWriteSlack = 1000 * 1000;

TEST_F(Download, AResumedDownloadOfAFileStillUploadingCountsFromItsFileStart)
{
    constexpr std::size_t kSize = 20u * 1000 * 1000;
    const std::string content = Bytes(kSize, 5);
    WriteFile(Path("source"), content);
    // The upload link breaks after 8 MB and the download link after 3 MB. Holding uploads with a
    // long stall keeps the upload's request to continue waiting at the server.
    m_server.BreakAfter(8u * 1000 * 1000, CFileServer::Side::Upload);
    m_server.BreakAfter(3u * 1000 * 1000, CFileServer::Side::Download);
    m_server.HoldUploads(true, 1);
    m_server.SetStallMs(10 * 60 * 1000);
    CSendManager upload;
    const std::string source = Path("source");
    const char* files[] = {source.c_str()};
    // An upload start is expected to return a positive id, unlike a download.
    ASSERT_GT(upload.SendFile(kConf, Id().data(), kPassword, files, "127.0.0.1", m_server.Port(), 1, FALSE), 0);
    // Downloads begin only after more than kSize / 50 = 400000 bytes have been sent, so there is
    // data to fetch.
    ASSERT_TRUE(qv::test::WaitUntil([&] { return upload.Item(0).dwSendPos.load() > kSize / 50; }));
    auto bob = Start({Path("bob")}, FALSE, 8);
    auto carol = Start({Path("carol")}, FALSE, 8);
    std::vector<int> shown[2];
    // Records each task's percent only when it changes, giving a compact history per download.
    auto look = [&] {
        CReceiveManager* tasks[] = {bob.get(), carol.get()};
        for (int i = 0; i < 2; ++i) {
            int index = 0, percent = 0, done = 0;
            tasks[i]->GetState(&index, &percent, &done);
            if (shown[i].empty() || shown[i].back() != percent)
                shown[i].push_back(percent);
        }
    };
    ASSERT_TRUE(qv::test::WaitUntil(
        [&] {
            look();
            const DWORD held = m_server.Held(kConf, Id(), 1);
            // Wait until the upload has reconnected (a second upload request), the server holds at
            // least 8 MB, and both downloads are within kWriteSlack of what it holds.
            return m_server.CountEvents(CMD_FILE_CTOS_REQSEND) >= 2 && held >= 8u * 1000 * 1000 &&
                   SizeOnDisk(Path("bob")) + kWriteSlack >= held && SizeOnDisk(Path("carol")) + kWriteSlack >= held;
        },
        60000));
    m_server.HoldUploads(false);
    ASSERT_TRUE(qv::test::WaitUntil(
        [&] {
            look();
            return bob->Status() == FTP_STATUS_FINISHED && carol->Status() == FTP_STATUS_FINISHED;
        },
        60000));
    // The downloads began before a byte arrived (percent 1: size not known yet).
    for (const std::vector<int>& percents : shown) {
        // A leading 1 means the size was not yet known and is dropped. The rest must never go down
        // and must end at 100.
        std::vector<int> known(percents.begin() + (percents.front() == 1 ? 1 : 0), percents.end());
        EXPECT_TRUE(std::is_sorted(known.begin(), known.end())) << ::testing::PrintToString(percents);
        EXPECT_EQ(percents.back(), 100);
    }
    std::vector<DWORD> resumedAt;
    for (DWORD position : Positions())
        if (position != 0)
            resumedAt.push_back(position);
    // Only the download broken at 3 MB resumes, so exactly one nonzero position appears, at or
    // past 3000000.
    ASSERT_EQ(resumedAt.size(), 1u);
    EXPECT_GE(resumedAt[0], 3u * 1000 * 1000);
    EXPECT_EQ(ReadFile(Path("bob")), content);
    EXPECT_EQ(ReadFile(Path("carol")), content);
}

}  // namespace
