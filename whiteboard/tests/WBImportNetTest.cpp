// Imported documents between two members over the reference servers: a two-page text
// document, a three-slide presentation and a PDF become boards of 2, 3 and 4 page
// pictures; the pictures go up to the file server through the page-file service and the
// file transfer client and come down for the other member byte for byte (SHA-256); the
// tree hears of the new document; a refused upload tells the tree only for the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "filetransfer/tests/TransferFixture.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/file/FileServer.h"
#include "testing/servers/file/LoopbackPort.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/DocConverter.h"
#include "whiteboard/PictureSize.h"
#include "whiteboard/tests/DocImportSinks.h"
#include "docconv/tests/ConvertCorpus.h"
#include "whiteboard/tests/TransferFakes.h"
#include "whiteboard/tests/WBTestSinks.h"

namespace fs = std::filesystem;
using namespace wbxfer;
using namespace doccorpus;

namespace {

constexpr DWORD kMeeting = 7;

struct Member {
    qv::ManualClock clock{1000};
    NotifyLog notify;
    FrameLog frameLink;
    FakeFactory windows;
    FakeFrame frame;
    TreeLog tree;
    CFileTrsMgr files;
    CCmdMgr cmd{&clock};
    Member()
    {
        cmd.SetNotify(&notify);
        cmd.SetFrame(&frameLink);
        cmd.SetFileTrsMgr(&files);
        files.SetCmdMgr(&cmd);
        files.SetFrame(&frame);
        files.SetWindowFactory(&windows);
        files.SetDocListSink(&tree);
    }
    ~Member()
    {
        cmd.SetFileTrsMgr(nullptr);
        files.Release();
    }
    bool Login(WORD port, DWORD user)
    {
        if (!cmd.Connect("127.0.0.1", port))
            return false;
        cmd.SetLoginInfo(kMeeting, user, 0);
        return notify.WaitFor(WBN_LOGIN_OK, 0);
    }
};

// Transfers share the machine with office conversions running beside them; on a busy
// two-core machine they have taken over a minute.
constexpr std::chrono::seconds kTransferLimit(240);

class WBImportNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtcpc_Startup();
        ASSERT_TRUE(fileServer.Start());
        CWBServer::Config config;
        config.fileServerList = "127.0.0.1:" + std::to_string(fileServer.Port()) + ":1;";
        wbServer = std::make_unique<CWBServer>(config);
        ASSERT_TRUE(wbServer->Start());
        folder = MakeFolder("net");
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(a.Login(wbServer->Port(), 1));
        ASSERT_TRUE(b.Login(wbServer->Port(), 2));
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Converts a document in a folder of its own; the page paths of the board.
    std::vector<std::string> Convert(const std::string& name, const std::string& bytes)
    {
        const std::string dir = folder + "/" + name + ".d";
        fs::create_directories(dir + "/temp");
        WriteFile(dir + "/" + name, bytes);
        ConvertLog log;
        CDocConverter converter;
        converter.SetSink(&log);
        DocConvertResult result;
        EXPECT_TRUE(converter.Start((dir + "/" + name).c_str(), (dir + "/temp").c_str()));
        EXPECT_TRUE(log.WaitEnd(&result, std::chrono::seconds(240)));
        converter.Wait();
        EXPECT_EQ(result.end, DocConvertResult::End::Done) << name << " code " << result.code;
        std::vector<std::string> pages;
        for (int i = 1; i <= result.pages; ++i)
            pages.push_back(converter.GetPagePath(i));
        return pages;
    }

    // a uploads the board of view 5 into the folder, b downloads it for its view 9; the
    // pictures must arrive unchanged.
    void Travel(const std::vector<std::string>& pages, const std::string& name)
    {
        ASSERT_FALSE(pages.empty());
        LONG w = 0, h = 0;
        ASSERT_TRUE(qv::wb::ReadPictureFileSize(pages[0], &w, &h));
        const int size[2] = {static_cast<int>(w), static_cast<int>(h)};
        std::vector<const char*> up;
        for (const auto& p : pages)
            up.push_back(p.c_str());
        const BYTE folderKey[16] = {};
        const std::size_t known = a.tree.AddedItems().size();
        ASSERT_EQ(a.files.SendFile(5, folderKey, 1, 0, name.c_str(), size, up.data(), static_cast<WORD>(pages.size()),
                                   kMeeting, 1),
                  1);
        ASSERT_TRUE(a.windows.RunUntil([&] { return a.windows.AllClosed(); }, kTransferLimit));
        EXPECT_EQ(a.files.Uploads(), 0u);
        EXPECT_EQ(a.frame.announced.back(), 5u) << "the view is announced once its pages go up";
        const auto added = a.tree.AddedItems();
        ASSERT_EQ(added.size(), known + 1);
        const TreeLog::Added& item = added.back();
        ASSERT_FALSE(item.nullKey);
        EXPECT_EQ(item.kind, 2);
        EXPECT_EQ(item.pages, static_cast<int>(pages.size()));
        EXPECT_EQ(item.width, w);
        EXPECT_EQ(item.height, h);
        EXPECT_EQ(item.name, name);

        const std::string down = folder + "/" + name + ".b";
        fs::create_directories(down);
        std::vector<std::string> targets;
        for (std::size_t i = 0; i < pages.size(); ++i)
            targets.push_back(down + "/" + std::to_string(i + 1) + ".jpg");
        std::vector<const char*> dp;
        for (const auto& t : targets)
            dp.push_back(t.c_str());
        b.frame.active = 9;
        b.frame.currentPage[9] = 0;
        b.frame.pageCount[9] = static_cast<int>(pages.size());
        ASSERT_EQ(b.files.DownloadFile(9, item.key, item.password, 0, dp.data(), static_cast<WORD>(targets.size()),
                                       item.list.c_str(), kMeeting),
                  1);
        ASSERT_TRUE(b.windows.RunUntil([&] { return b.windows.AllClosed(); }, kTransferLimit));
        EXPECT_EQ(b.files.Downloads(), 0u);
        EXPECT_FALSE(b.frame.repaints.empty()) << "the page on screen was repainted when it arrived";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::string sent = ReadFile(pages[i]);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(fttest::Sha256(ReadFile(targets[i])), fttest::Sha256(sent)) << "page " << i + 1;
        }
    }

    CFileServer fileServer;
    std::unique_ptr<CWBServer> wbServer;
    std::string folder;
    Member a, b;
};

TEST_F(WBImportNet, PdfBecomesABoardThatTravelsToAnotherMember)
{
    const auto pages = Convert("Minutes.pdf", PdfOfPages(4));
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(fs::path(pages[1]).filename(), "minutes(2).jpg");
    Travel(pages, "minutes");
}

// Both office documents are converted at once, each in its own folder with its own
// office profile.
TEST_F(WBImportNet, OfficeDocumentsBecomeBoardsThatTravelToAnotherMember)
{
    auto text = std::async(std::launch::async, [&] { return Convert("Report.rtf", TwoPageRtf()); });
    auto slides = std::async(std::launch::async, [&] { return Convert("Talk.pptx", ThreeSlidePresentation()); });
    const auto textPages = text.get();
    const auto slidePages = slides.get();
    ASSERT_EQ(textPages.size(), 2u);
    ASSERT_EQ(slidePages.size(), 3u);
    EXPECT_EQ(fs::path(textPages[1]).filename(), "report2.jpg");
    EXPECT_EQ(fs::path(slidePages[2]).filename(), "talk3.jpg");
    LONG w = 0, h = 0;
    ASSERT_TRUE(qv::wb::ReadPictureFileSize(textPages[0], &w, &h));
    EXPECT_TRUE(w <= 800 && h <= 1050 && (w == 800 || h == 1050)) << w << "x" << h;
    ASSERT_TRUE(qv::wb::ReadPictureFileSize(slidePages[0], &w, &h));
    EXPECT_EQ(w, 793 * 4 / 3);  // a 28 x 15.75 cm slide in whole points, at 96 dots per inch
    EXPECT_EQ(h, 446 * 4 / 3);
    Travel(textPages, "report");
    Travel(slidePages, "talk");
}

TEST_F(WBImportNet, RefusedUploadTellsTheTreeOnlyForAFolderUpload)
{
    wbServer = nullptr;  // a server that refuses uploads in its place
    Member c;
    CWBServer::Config config;
    config.refuseUploads = true;
    CWBServer refusing(config);
    ASSERT_TRUE(refusing.Start());
    ASSERT_TRUE(c.Login(refusing.Port(), 3));
    const BYTE folderKey[16] = {};
    const int size[2] = {10, 10};
    const char* paths[] = {"/nonexistent/a.jpg"};
    ASSERT_EQ(c.files.SendFile(0, folderKey, 1, 1, "copy", size, paths, 1, kMeeting, 0), 1);
    ASSERT_EQ(c.files.SendFile(0, folderKey, 1, 0, "folder doc", size, paths, 1, kMeeting, 0), 1);
    ASSERT_TRUE(c.windows.RunUntil([&] { return c.windows.AllClosed() && c.files.Uploads() == 0; }));
    const auto added = c.tree.AddedItems();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(added[0].nullKey);
    EXPECT_EQ(added[0].name, "folder doc");

    // An answer for an upload nobody made changes nothing.
    const BYTE key[16] = {9};
    c.files.OnSendFileAccepted(77, key, "127.0.0.1:1:1;", 1);
    c.files.OnSendFileRefused(78);
    EXPECT_EQ(c.tree.AddedItems().size(), 1u);
    EXPECT_EQ(c.files.Uploads(), 0u);
}

// A file server out of reach (the whiteboard server hands out a port nobody listens on):
// the upload and the download end by themselves, the client hears of it (code 4, the
// file server's login failure), the document the tree listed at the start leaves it
// again, and the pages that never came say so instead of "Loading...".
TEST_F(WBImportNet, FileServerOutOfReachIsSaidAndTheDocumentLeavesTheTree)
{
    const CLoopbackPort closed;  // held: no server another test starts can take it meanwhile
    ASSERT_NE(closed.Port(), 0);
    const WORD port = closed.Port();
    CWBServer::Config config;
    config.fileServerList = "127.0.0.1:" + std::to_string(port) + ":1;";
    CWBServer unreachable(config);
    ASSERT_TRUE(unreachable.Start());
    Member c, d;
    ASSERT_TRUE(c.Login(unreachable.Port(), 3));
    ASSERT_TRUE(d.Login(unreachable.Port(), 4));

    const std::string page = folder + "/page.jpg";
    WriteFile(page, "picture");
    const char* up[] = {page.c_str()};
    const BYTE folderKey[16] = {};
    const int size[2] = {10, 10};
    ASSERT_EQ(c.files.SendFile(0, folderKey, 1, 0, "unreachable", size, up, 1, kMeeting, 0), 1);
    const std::string down1 = folder + "/d1.jpg", down2 = folder + "/d2.jpg";
    const char* down[] = {down1.c_str(), down2.c_str()};
    const BYTE key[16] = {5};
    d.frame.active = 9;
    d.frame.currentPage[9] = 0;
    d.frame.pageCount[9] = 2;
    ASSERT_EQ(d.files.DownloadFile(9, key, 1, 0, down, 2, config.fileServerList.c_str(), kMeeting), 1);

    // Both tasks give up after their connection attempts (ten, three seconds apart).
    auto both = std::async(std::launch::async,
                           [&] { return d.windows.RunUntil([&] { return d.windows.AllClosed(); }, kTransferLimit); });
    ASSERT_TRUE(c.windows.RunUntil([&] { return c.windows.AllClosed() && c.files.Uploads() == 0; }, kTransferLimit));
    ASSERT_TRUE(both.get());
    EXPECT_TRUE(c.notify.Has(WBN_FILE_SERVER_FAILED, 0));
    EXPECT_TRUE(d.notify.Has(WBN_FILE_SERVER_FAILED, 0));
    const auto added = c.tree.AddedItems();
    ASSERT_EQ(added.size(), 1u);
    ASSERT_FALSE(added[0].nullKey);
    EXPECT_TRUE(qv::test::WaitUntil([&] { return c.tree.WasDeleted(added[0].key); }))
        << "the failed upload is no longer listed";
    EXPECT_EQ(d.frame.missing[9], IWBTransferFrame::kMissingNoServer);
    EXPECT_EQ(d.files.Downloads(), 0u);
}

// A file server stopped while a document goes up: the upload keeps trying to resume (as
// the file transfer client does) until the member cancels it; the cancelled document
// leaves the tree.
TEST_F(WBImportNet, UploadBrokenOffAndCancelledLeavesTheTree)
{
    std::vector<std::string> pages;
    std::vector<const char*> up;
    for (int i = 1; i <= 3; ++i) {
        pages.push_back(folder + "/page" + std::to_string(i) + ".jpg");
        WriteFile(pages.back(), std::string(1000, static_cast<char>('a' + i)));
    }
    for (const auto& p : pages)
        up.push_back(p.c_str());
    const BYTE folderKey[16] = {};
    const int size[2] = {10, 10};
    // The server takes the first request and stops before it answers.
    fileServer.HoldRequests(true);
    ASSERT_EQ(a.files.SendFile(0, folderKey, 1, 0, "broken", size, up.data(), 3, kMeeting, 0), 1);
    ASSERT_TRUE(a.windows.RunUntil([&] { return fileServer.CountEvents(CMD_FILE_CTOS_REQSEND) > 0; }, kTransferLimit));
    fileServer.Stop();
    const auto added = a.tree.AddedItems();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_FALSE(a.windows.RunUntil([&] { return a.files.Uploads() == 0; }, std::chrono::seconds(2)))
        << "still trying to resume";
    a.windows.windows.at(0)->SendJob()->UserCancel();
    EXPECT_EQ(a.files.Uploads(), 0u);
    EXPECT_TRUE(qv::test::WaitUntil([&] { return a.tree.WasDeleted(added[0].key); }));
    EXPECT_FALSE(a.notify.Has(WBN_FILE_SERVER_FAILED, 0)) << "a cancel is the member's own";
}

}  // namespace
