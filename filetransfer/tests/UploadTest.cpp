// The upload task against the reference file server on loopback: what the server sees
// and holds at the end, through broken links, refusals and page requests.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/testing/WaitUntil.h"
#include "filetransfer/CSendManager.h"
#include "filetransfer/GzipFile.h"
#include "filetransfer/tests/TransferFixture.h"

using namespace fttest;

namespace {

class Upload : public TransferTest {
protected:
    // Starts an upload of the files and waits for its control thread to end.
    std::unique_ptr<CSendManager> Run(const std::vector<std::string>& files, BOOL compress = FALSE, BOOL jpeg = FALSE,
                                      BOOL pageMode = FALSE, bool wait = true)
    {
        // A retry wait of 10 replaces the default pause, which keeps the fault cases short.
        auto task = std::make_unique<CSendManager>();
        task->SetRetryWait(10);
        task->SetJpegFlag(jpeg);
        task->SetPageMode(pageMode);
        std::vector<const char*> paths;
        for (const auto& f : files)
            paths.push_back(f.c_str());
        EXPECT_GT(task->SendFile(kConf, Id().data(), kPassword, paths.data(), "127.0.0.1", m_server.Port(),
                                 int(paths.size()), compress),
                  0);
        // With wait false the caller acts on the running task, as the page-request test does while
        // the server holds requests.
        if (wait) {
            EXPECT_TRUE(qv::test::WaitUntil([&] { return task->Status() == FTP_STATUS_FINISHED; }));
        }
        return task;
    }
    std::string Held(WORD index)
    {
        std::string bytes;
        bool whole = false;
        // The test fails unless the server reports holding the complete file.
        EXPECT_TRUE(m_server.GetFile(kConf, Id(), index, bytes, &whole)) << index;
        EXPECT_TRUE(whole) << index;
        return bytes;
    }
    std::vector<DWORD> DataLengths()
    {
        std::vector<DWORD> out;
        // Each data message's dwSize counts 4 bytes beyond its payload, which is why the resume
        // test subtracts 4 per message.
        for (const auto& e : m_server.Events())
            if (e.wCmd == CMD_FILE_TRANS_FILEDATA)
                out.push_back(e.dwSize);
        return out;
    }
    int State(CSendManager& task, int* done = nullptr)
    {
        int index = -1, percent = -1, d = -1;
        // The outputs start at -1; the result comes back as int, and done is copied out only when
        // asked for.
        const int r = int(task.GetState(&index, &percent, &d));
        if (done)
            *done = d;
        return r;
    }
};

TEST_F(Upload, FilesTravelInMessagesOfAtMost8190Bytes)
{
    // The payload per message is 8190 - 4 = 8186 bytes. File a of 8186 bytes fits one message, and
    // file b of 8187 needs 8186 + 1, giving lengths 8190, 8190 and 5.
    const std::string a = Bytes(8186, 1), b = Bytes(8187, 2);
    WriteFile(Path("a"), a);
    WriteFile(Path("b"), b);
    auto task = Run({Path("a"), Path("b")});
    EXPECT_EQ(DataLengths(), (std::vector<DWORD>{8190, 8190, 5}));
    EXPECT_EQ(Held(1), a);
    EXPECT_EQ(Held(2), b);
    // Each file is requested once, under wire indexes 1 and 2.
    EXPECT_EQ(Requests(CMD_FILE_CTOS_REQSEND), (std::vector<int>{1, 2}));
    int done = 0;
    EXPECT_EQ(State(*task, &done), 2);
    EXPECT_EQ(done, 2);
    // Item(1) is the second file, b, whose send position ends at its size, 8187.
    EXPECT_EQ(task->Item(1).dwSendPos.load(), 8187u);
}

TEST_F(Upload, ResumesAtThePositionTheServerReports)
{
    const std::string content = Bytes(20000, 3);
    WriteFile(Path("f"), content);
    // The server already holds the first 4,096 of 20,000 bytes, so 15,904 remain: 8,186 + 7,718,
    // sent as messages of 8,190 and 7,722 bytes.
    m_server.PutFile(kConf, Id(), 1, kPassword, content.substr(0, 4096), 20000);
    auto task = Run({Path("f")});
    EXPECT_EQ(Held(1), content);
    std::vector<DWORD> data = DataLengths();
    DWORD sent = 0;
    for (DWORD n : data)
        sent += n - 4;
    EXPECT_EQ(sent, 20000u - 4096u);
    EXPECT_EQ(data.size(), 2u);  // 15,904 bytes: 8,186 + 7,718
}

// Each case breaks or confuses the server once. The task must ask again, and the server must end
// with a copy whose digest matches the source, after decompression in the compressed case.
TEST_F(Upload, FaultsAreSurvivedAndTheFileArrivesWhole)
{
    struct Case {
        const char* what;
        std::function<void(CFileServer&)> fault;
        BOOL compress;
        int requests;  // upload requests the server sees at least
    } cases[] = {
        {"link dropped", [](CFileServer& s) { s.BreakAfter(30000); }, FALSE, 2},
        {"link dropped, compressed", [](CFileServer& s) { s.BreakAfter(30000); }, TRUE, 2},
        {"wrong version", [](CFileServer& s) { s.SetWrongVersion(1); }, FALSE, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_id[1] = BYTE(++n);  // a file id per case
        // Random bytes do not shrink: the compressed copy is long enough to break too.
        const std::string content = Bytes(200000, 10 + n);
        const std::string path = Path("f" + std::to_string(n));
        WriteFile(path, content);
        // Only events from this case count, since the server's log spans the whole test.
        const std::size_t before = m_server.Events().size();
        c.fault(m_server);
        auto task = Run({path}, c.compress);
        int requests = 0;
        const auto events = m_server.Events();
        for (std::size_t i = before; i < events.size(); ++i)
            requests += events[i].wCmd == CMD_FILE_CTOS_REQSEND;
        EXPECT_GE(requests, c.requests);
        std::string held = Held(1);
        if (c.compress) {
            WriteFile(Path("held.gz"), held);
            std::string error;
            ASSERT_TRUE(qvfile::GzipUncompress(Path("held.gz"), Path("held"), error)) << error;
            held = ReadFile(Path("held"));
        }
        EXPECT_EQ(Sha256(held), Sha256(content));
        // The single file is counted as done despite the fault.
        EXPECT_EQ(State(*task), 1);
    }
}

// The server refuses wire index 2, which is asked for five times and then given up. Files 1 and 3
// arrive whole, and two files count as done.
TEST_F(Upload, RefusedFileIsGivenUpAfterFiveRequestsWhileTheOthersFinish)
{
    for (int i = 0; i < 3; ++i)
        WriteFile(Path("f" + std::to_string(i)), Bytes(5000 + i, 20 + i));
    m_server.RefuseFile(2, true);
    auto task = Run({Path("f0"), Path("f1"), Path("f2")});
    EXPECT_EQ(Requests(CMD_FILE_CTOS_REQSEND), (std::vector<int>{1, 2, 2, 2, 2, 2, 3}));
    EXPECT_EQ(Held(1), Bytes(5000, 20));
    EXPECT_EQ(Held(3), Bytes(5002, 22));
    int done = 0;
    EXPECT_EQ(State(*task, &done), 2);
    EXPECT_EQ(done, 2);
}

// The empty first file and the missing second are skipped without a request. b keeps its list
// position and is requested as index 3, and one file counts as done.
TEST_F(Upload, EmptyAndMissingFilesAreNeverRequested)
{
    WriteFile(Path("empty"), "");
    WriteFile(Path("b"), "content");
    auto task = Run({Path("empty"), Path("missing"), Path("b")});
    EXPECT_EQ(Requests(CMD_FILE_CTOS_REQSEND), (std::vector<int>{3}));
    EXPECT_EQ(State(*task), 1);
}

TEST_F(Upload, PageRequestedWhileTheFirstTravelsGoesNext)
{
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(Path("p" + std::to_string(i)));
        WriteFile(files.back(), Bytes(3000, 30 + i));
    }
    m_server.HoldRequests(true);
    auto task = Run(files, FALSE, FALSE, TRUE, false);
    // The test waits until the first page's request is held at the server, so the page requests
    // below arrive while that page is in flight.
    ASSERT_TRUE(qv::test::WaitUntil([&] { return m_server.CountEvents(CMD_FILE_CTOS_REQSEND) == 1; }));
    EXPECT_EQ(task->RequestPage(0), 0);  // the file being sent
    EXPECT_EQ(task->RequestPage(4), 0);
    EXPECT_EQ(task->RequestPage(-1), 0);
    // List index 3 travels as wire index 4, so the order becomes 1, 4, 2, 3: the requested page
    // jumps ahead of 2 and 3.
    EXPECT_EQ(task->RequestPage(3), 1);
    m_server.HoldRequests(false);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return task->Status() == FTP_STATUS_FINISHED; }));
    EXPECT_EQ(Requests(CMD_FILE_CTOS_REQSEND), (std::vector<int>{1, 4, 2, 3}));
    EXPECT_EQ(task->RequestPage(1), 0);  // finished
    int index = 0, percent = 0, done = 0;
    // All four files are done; index 2 is the list index of the last file sent, wire index 3.
    EXPECT_EQ(task->GetState(&index, &percent, &done), 4u);
    EXPECT_EQ(index, 2);  // page mode reports the current file
}

TEST_F(Upload, CompressedCopyCarriesTheNameAndIsGoneAfterTheServerHasIt)
{
    const std::string content(100000, 'q');
    WriteFile(Path("a.doc"), content);
    auto task = Run({Path("a.doc")}, TRUE);
    const std::string held = Held(1);
    // 100,000 copies of one letter compress well, so the held copy is smaller.
    EXPECT_LT(held.size(), content.size());
    WriteFile(Path("copy.gz"), held);
    const std::string listing = RunOutput("gzip -l -N '" + Path("copy.gz") + "'");
    // gzip -l -N shows the uncompressed size 100000 and the name stored in the header, here the
    // source's full path.
    EXPECT_NE(listing.find("100000"), std::string::npos) << listing;
    EXPECT_NE(listing.find(Path("a.doc")), std::string::npos) << listing;
    // Only the source and what the test wrote remain: the copy a.doc<tick>.zip is gone.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
        ++files;
        EXPECT_EQ(entry.path().string().find(".zip"), std::string::npos) << entry.path();
    }
    // The two files are a.doc and the copy.gz written above.
    EXPECT_EQ(files, 2);
}
}  // namespace
