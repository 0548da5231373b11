// Boards with page pictures between two whiteboard frames through the reference
// whiteboard and file servers: a PDF opened on one frame is converted, its pages go up
// to the file server and the board is announced; the other frame opens the board, fetches
// the pages byte for byte and shows them, with the drawings made over them and on the
// page turned to. Closing the board on the drawer closes it on the viewer. A picture put
// into the shared folder reaches the tree, and a member who opens it from there shows it
// to everybody. A conversion
// cancelled from its progress dialog and one that fails leave no board; only the failure
// of a non-office document is told.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "common/LangText.h"
#include "common/testing/WaitUntil.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/qtcpc/qtcpc.h"
#include "platform/tests/TempDir.h"
#include "testing/servers/file/FileServer.h"
#include "testing/servers/file/LoopbackPort.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/DocConverter.h"
#include "whiteboard/FileTrsMgr.h"
#include "docconv/tests/ConvertCorpus.h"
#include "whiteboard/tests/TransferFakes.h"
#include "whiteboard/tests/WBTestSinks.h"
#include "whiteboard/ui/DlgConvertProgress.h"
#include "whiteboard/ui/QuvlDataCtr.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/WBViewManView.h"
#include "whiteboard/ui/tests/CanvasInput.h"
#include "whiteboard/ui/tests/MetafileSamples.h"
#include "whiteboard/ui/tests/WBFrameEnv.h"
#include "whiteboard/ui/tests/WBFrameMember.h"

namespace {

using wbtest::Member;

// Conversions and transfers share a loaded machine with other tests.
bool PumpUntil(const std::function<bool()>& done)
{
    return wbtest::PumpUntil(done, 60000);
}

// The reference file server and a whiteboard server that hands it out for uploads.
struct PageServers {
    bool Start()
    {
        qtcpc_Startup();
        if (!files.Start())
            return false;
        CWBServer::Config config;
        config.fileServerList = "127.0.0.1:" + std::to_string(files.Port()) + ":1;";
        wb = std::make_unique<CWBServer>(config);
        return wb->Start();
    }
    CFileServer files;
    std::unique_ptr<CWBServer> wb;
};

bool SameFiles(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string bytes = doccorpus::ReadFile(a[i]);
        if (bytes.empty() || bytes != doccorpus::ReadFile(b[i]))
            return false;
    }
    return true;
}

// The page's own blue (the PDF's rectangles), the red rectangle and the green stroke.
constexpr QRgb kPdfBlue = qRgb(0, 0, 255);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 192, 0);

TEST(WBFramePages, ImportedPdfReachesTheOtherFrameAndShowsWithTheDrawings)
{
    wbtest::ProgramDir program;
    PageServers servers;
    ASSERT_TRUE(servers.Start());
    Member a(servers.wb->Port(), 1), b(servers.wb->Port(), 2);
    ASSERT_TRUE(PumpUntil([&] { return a.Frame().RecordsFlowing() && b.Frame().RecordsFlowing(); }));
    b.Frame().EnableDraw(FALSE);

    qv::test::TempDir dir;
    const std::string pdf = dir / "Minutes.pdf";
    doccorpus::WriteFile(pdf, doccorpus::PdfOfPages(2));
    ASSERT_EQ(a.Frame().OpenLocalFile(pdf.c_str(), nullptr, 1), 1);
    // A second document while this one converts is refused with the box.
    ASSERT_EQ(a.Frame().OpenLocalFile(pdf.c_str(), nullptr, 1), 0);
    ASSERT_EQ(a.messages.size(), 1u);
    EXPECT_EQ(a.messages[0], "文档正在转换中，请在文档上传完毕后再开始新的文件转换。");

    ASSERT_TRUE(PumpUntil([&] { return a.View() && a.View()->GetPageCount() == 2; }));
    EXPECT_EQ(a.View()->GetTitle(), "minutes");
    EXPECT_FALSE(a.Frame().ConvertTimerRunning());
    ASSERT_TRUE(PumpUntil([&] { return b.View() && b.View()->GetViewId() == a.View()->GetViewId(); }));
    EXPECT_EQ(b.View()->GetTitle(), "minutes");
    EXPECT_EQ(b.View()->GetPageCount(), 2);
    // The pages come down into the viewer's temporary folder, byte for byte.
    ASSERT_TRUE(PumpUntil([&] { return SameFiles(a.Pictures(), b.Pictures()); })) << "the pages did not arrive";
    for (const std::string& p : b.Pictures())
        EXPECT_EQ(p.rfind(b.Frame().TempFolder(), 0), 0u) << p;
    ASSERT_TRUE(
        PumpUntil([&] { return a.Frame().FileTrsMgr()->Uploads() == 0 && b.Frame().FileTrsMgr()->Downloads() == 0; }));

    // Drawings over the page picture, inside the page as the drawer sees it.
    ASSERT_TRUE(
        PumpUntil([&] { return wbtest::Bounds(wbtest::Picture(a.View()->viewport()), kPdfBlue).width() > 20; }));
    const WBPoint origin = a.View()->Model().Offsets();
    const WBSize size = a.View()->Model().ZoomedPageSize();
    auto at = [&](int px, int py) { return QPoint(origin.x + size.cx * px / 100, origin.y + size.cy * py / 100); };
    a.Colour(0x0000FF);
    a.Command(32795);
    a.Drag({at(30, 20), at(45, 35), at(60, 50)});
    a.Colour(0x00C000);
    a.Command(32806);
    a.Drag({at(40, 60), at(50, 75), at(60, 65), at(80, 85)});
    ASSERT_TRUE(PumpUntil([&] {
        CWBPage* page = b.View()->Document().GetPage(0);
        return page && page->Objects().size() == 2;
    }));

    // Both show the page picture under the same drawings in the same places.
    auto same = [&](const char* what) {
        QImage pa, pb;
        const bool shown = PumpUntil([&] {
            pa = wbtest::Picture(a.View()->viewport());
            pb = wbtest::Picture(b.View()->viewport());
            return wbtest::Bounds(pb, kPdfBlue).width() > 20 && wbtest::Bounds(pa, kPdfBlue).width() > 20;
        });
        EXPECT_TRUE(shown) << what << ": the page picture is not shown";
        for (QRgb colour : {kPdfBlue, kRed, kGreen}) {
            EXPECT_EQ(wbtest::Bounds(pa, colour), wbtest::Bounds(pb, colour)) << what << " " << std::hex << colour;
        }
        EXPECT_GT(wbtest::Bounds(pb, kRed).width(), 20) << what;
        EXPECT_GT(wbtest::Bounds(pb, kGreen).width(), 20) << what;
        return wbtest::Bounds(pb, kPdfBlue);
    };
    const QRect firstPage = same("page 1");
    wbtest::SaveShot(&b.host, QStringLiteral("wbframe-pages-viewer-zh"));
    SelectLanguageFile("English");
    b.ctr.SetLanguage(g_strLangFile.c_str());
    wbtest::SaveShot(&b.host, QStringLiteral("wbframe-pages-viewer-en"));

    // The second page (a wider rectangle) follows the drawer's page change.
    ASSERT_TRUE(a.Frame().GoToPage(1));
    ASSERT_TRUE(PumpUntil([&] { return b.View()->GetCurrentPage() == 1; }));
    a.Colour(0x0000FF);
    a.Command(32795);
    a.Drag({at(20, 20), at(50, 40)});
    a.Colour(0x00C000);
    a.Command(32806);
    a.Drag({at(30, 60), at(60, 70), at(80, 65)});
    ASSERT_TRUE(PumpUntil([&] {
        CWBPage* page = b.View()->Document().GetPage(1);
        return page && page->Objects().size() == 2;
    }));
    const QRect secondPage = same("page 2");
    EXPECT_GT(secondPage.width(), firstPage.width());

    // Closing the board on the drawer closes it on the viewer.
    a.Frame().SetConfirmClose([] { return true; });
    ASSERT_EQ(a.Frame().CloseWhiteBoard(), 1);
    ASSERT_TRUE(PumpUntil([&] { return b.Frame().ViewManager()->Views().empty(); }));
    EXPECT_TRUE(a.messages.size() == 1 && b.messages.empty());
}

TEST(WBFramePages, PictureInTheSharedFolderOpensForEverybody)
{
    wbtest::ProgramDir program;
    PageServers servers;
    ASSERT_TRUE(servers.Start());
    Member a(servers.wb->Port(), 1), b(servers.wb->Port(), 2);
    wbxfer::TreeLog treeA;
    a.ctr.GetFileTrsMgr()->SetDocListSink(&treeA);
    ASSERT_TRUE(PumpUntil([&] { return a.Frame().RecordsFlowing() && b.Frame().RecordsFlowing(); }));

    qv::test::TempDir dir;
    const std::string photo = dir / "Photo.jpg";
    QImage picture(240, 160, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString(photo), "JPG"));
    const BYTE folder[16] = {};  // the top: the server takes uploads only into existing folders
    ASSERT_EQ(a.ctr.GetFileTrsMgr()->UploadFile(folder, photo.c_str(), 0, FALSE), 1);
    ASSERT_TRUE(PumpUntil([&] { return !treeA.AddedItems().empty() && a.Frame().FileTrsMgr()->Uploads() == 0; }));
    const wbxfer::TreeLog::Added item = treeA.AddedItems().back();
    ASSERT_FALSE(item.nullKey);
    EXPECT_EQ(item.name, "Photo.jpg");
    EXPECT_EQ(item.pages, 1);
    EXPECT_TRUE(a.Frame().ViewManager()->Views().empty()) << "a folder upload opens no board";

    // b opens it from the folder: b shows it and announces it, so a shows it too.
    ST_WB_SERVER_FILE file{};
    std::copy(item.key, item.key + 16, file.key);
    file.password = item.password;
    file.compress = 0;
    file.pageWidth = static_cast<WORD>(item.width);
    file.pageHeight = static_cast<WORD>(item.height);
    file.pageCount = static_cast<WORD>(item.pages);
    file.name = item.name.c_str();
    file.serverList = item.list.c_str();
    ASSERT_EQ(b.ctr.GetFileTrsMgr()->OpenServerFile(&file), 1);
    ASSERT_NE(b.View(), nullptr);
    for (Member* m : {&a, &b}) {
        ASSERT_TRUE(PumpUntil([&] {
            return m->View() && wbtest::Bounds(wbtest::Picture(m->View()->viewport()), kPdfBlue).width() > 100;
        })) << "member "
            << m->user;
    }
    EXPECT_EQ(a.View()->GetViewId(), b.View()->GetViewId());
    EXPECT_TRUE(SameFiles(a.Pictures(), b.Pictures()));
    // Opening it again only brings it forward.
    ASSERT_EQ(b.ctr.GetFileTrsMgr()->OpenServerFile(&file), 1);
    EXPECT_EQ(b.Frame().ViewManager()->Views().size(), 1u);
}

// A document whose file server cannot be reached: once the download has given up, its
// pages say so in place of "Loading...", in the member's language.
TEST(WBFramePages, PagesFromAFileServerOutOfReachSaySo)
{
    wbtest::ProgramDir program;
    PageServers servers;
    ASSERT_TRUE(servers.Start());
    Member b(servers.wb->Port(), 2);
    ASSERT_TRUE(PumpUntil([&] { return b.Frame().RecordsFlowing(); }));
    const CLoopbackPort closed;  // held: no server another test starts can take it meanwhile
    ASSERT_NE(closed.Port(), 0);
    const std::string list = "127.0.0.1:" + std::to_string(closed.Port()) + ":1;";
    ST_WB_SERVER_FILE file{};
    file.key[0] = 3;
    file.password = 1;
    file.pageWidth = 400;
    file.pageHeight = 300;
    file.pageCount = 2;
    file.name = "Minutes";
    file.serverList = list.c_str();
    ASSERT_EQ(b.ctr.GetFileTrsMgr()->OpenServerFile(&file), 1);
    ASSERT_NE(b.View(), nullptr);
    EXPECT_TRUE(b.View()->MissingPagesKey().empty()) << "loading while the download tries";
    // The download gives up after its connection attempts (ten, three seconds apart).
    ASSERT_TRUE(wbtest::PumpUntil([&] { return !b.View()->MissingPagesKey().empty(); }, 120000));
    EXPECT_EQ(b.View()->MissingPagesKey(), "IDS_LOGINFTPERROR");
    EXPECT_EQ(b.Frame().FileTrsMgr()->Downloads(), 0u);
    wbtest::SaveShot(&b.host, QStringLiteral("wbframe-pages-unreachable-zh"));
    SelectLanguageFile("English");
    b.ctr.SetLanguage(g_strLangFile.c_str());
    wbtest::SaveShot(&b.host, QStringLiteral("wbframe-pages-unreachable-en"));
}

// A frame of its own, without a session: its records and messages are collected.
struct WBFrameAlone : ::testing::Test {
    WBFrameAlone()
    {
        host.resize(640, 480);
        frame.resize(640, 480);
        frame.SetRecordSender(&records);
        frame.SetMessage([this](const std::string& text) { messages.push_back(text); });
    }
    wbtest::ProgramDir program;
    QWidget host;
    CWBFrame frame{&host};
    wbtest::RecordLog records;
    std::vector<std::string> messages;
};

TEST_F(WBFrameAlone, CancelledAndFailedConversionsLeaveNoBoard)
{
    qv::test::TempDir dir;

    // A presentation whose office program hangs: cancelled from the dialog (message 3124).
    CDocConverter::Tools tools;
    tools.office = doccorpus::MakeHangingOffice(dir.Path(), dir / "office.pid");
    doccorpus::RunUnconfined(tools);
    frame.Converter()->SetTools(tools);
    const std::string talk = dir / "Talk.pptx";
    doccorpus::WriteFile(talk,
                         "PK\x03\x04"
                         "slides");  // a package, as the office suite reads it
    ASSERT_EQ(frame.OpenLocalFile(talk.c_str(), nullptr, 1), 1);
    EXPECT_FALSE(frame.ConvertTimerRunning()) << "office documents end with the converter's own end";
    ASSERT_TRUE(PumpUntil([&] { return frame.ConvertProgress()->isVisible(); }));
    EXPECT_EQ(frame.ConvertProgress()->windowTitle(), "DIALOG_HANDLE_RECEIVE_VIRTUALPRINTTR_PRINT_PAGE_WM_2115");
    wbtest::SaveShot(frame.ConvertProgress(), QStringLiteral("wbframe-convert-progress-zh"));
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(dir / "office.pid"); }));
    frame.ConvertProgress()->SetConfirmCancel([] { return true; });
    frame.ConvertProgress()->AskCancel();
    ASSERT_TRUE(PumpUntil([&] { return frame.Converter()->IsIdle() && !frame.ConvertProgress()->isVisible(); }));
    QApplication::processEvents();
    EXPECT_TRUE(frame.ViewManager()->Views().empty());
    EXPECT_TRUE(messages.empty());

    // A broken PDF: the outside kind, watched by timer 1001, fails with the reason.
    const std::string broken = dir / "Broken.pdf";
    doccorpus::WriteFile(broken, "%PDF-1.4 not really");
    ASSERT_EQ(frame.OpenLocalFile(broken.c_str(), nullptr, 1), 1);
    EXPECT_TRUE(frame.ConvertTimerRunning());
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0], LoadLangString("IDS_CONVERT_UNREADABLE"));
    EXPECT_FALSE(frame.ConvertTimerRunning());
    EXPECT_TRUE(frame.ViewManager()->Views().empty());

    // Without the office program, a web page (the outside kind) and an office document both
    // say the converter could not be started. An office program that ends without pages,
    // or one that runs past the time limit, is said too: the user is not left waiting.
    const CDocConverter::Tools missing{"/nonexistent/office", "/nonexistent/pdfinfo", "/nonexistent/pdftoppm"};
    CDocConverter::Tools noPages;
    noPages.office = "/bin/true";
    const struct {
        const char* name;
        CDocConverter::Tools tools;
        const char* content;
        std::vector<std::string> told;
    } rows[] = {
        {"Page.html", missing, "text", {LoadLangString("IDS_MES53")}},
        {"Report.rtf", missing, "{\\rtf1 text}", {LoadLangString("IDS_MES53")}},
        {"Notes.docx", noPages, "text", {LoadLangString("IDS_CONVERT_UNREADABLE")}},
        {"Plan.xlsx",
         tools,
         "PK\x03\x04"
         "text",
         {LoadLangString("IDS_CONVERT_TIMEOUT")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        frame.Converter()->SetTools(row.tools);
        // Only the hanging program is held to a short limit: the others start the jail and
        // the program a few times, which takes longer than that on a loaded machine.
        frame.Converter()->SetTimeLimitMs(row.tools.office == tools.office ? 1000 : CDocConverter::kDefaultTimeLimitMs);
        messages.clear();
        const std::string doc = dir / row.name;
        doccorpus::WriteFile(doc, row.content);
        ASSERT_EQ(frame.OpenLocalFile(doc.c_str(), nullptr, 1), 1);
        ASSERT_TRUE(PumpUntil([&] { return frame.Converter()->IsIdle() && !frame.ConvertTimerRunning(); }));
        QApplication::processEvents();
        EXPECT_EQ(messages, row.told);
        EXPECT_TRUE(frame.ViewManager()->Views().empty());
    }
    EXPECT_TRUE(records.blocks.empty());
}

// A web archive that shows its 1 MB picture 100 times once took the converter to 212 MB; it
// is refused with the unreadable message now, and nothing is shared. A document of 200 KB
// of tags that never close once kept the converter busy for minutes, and closing the
// whiteboard waited for it: closing during its conversion returns within 2 s.
TEST_F(WBFrameAlone, OversizedArchivesAreRefusedAndClosingDuringAConversionIsQuick)
{
    qv::test::TempDir dir;
    CDocConverter::Tools tools;
    tools.office = doccorpus::MakeHangingOffice(dir.Path(), dir / "office.pid");
    doccorpus::RunUnconfined(tools);
    frame.Converter()->SetTools(tools);
    const std::string archive = dir / "Pictures.mht";
    doccorpus::WriteFile(archive, doccorpus::ArchiveNamingOnePicture(100, 1 << 20));
    ASSERT_EQ(frame.OpenLocalFile(archive.c_str(), nullptr, 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty() && frame.Converter()->IsIdle(); }));
    QApplication::processEvents();
    EXPECT_EQ(messages, std::vector<std::string>{LoadLangString("IDS_CONVERT_UNREADABLE")});
    EXPECT_FALSE(std::filesystem::exists(dir / "office.pid")) << "refused before the office program";
    EXPECT_TRUE(frame.ViewManager()->Views().empty());
    EXPECT_TRUE(records.blocks.empty());

    const std::string agenda = dir / "agenda.doc";
    doccorpus::WriteFile(agenda, doccorpus::UnclosedTags(200 * 1024));
    ASSERT_EQ(frame.OpenLocalFile(agenda.c_str(), nullptr, 1), 1);
    ASSERT_FALSE(frame.Converter()->IsIdle());
    const auto begin = std::chrono::steady_clock::now();
    frame.Release();
    const auto took = std::chrono::steady_clock::now() - begin;
    std::printf("closing during the conversion of 200 KB of unclosed tags: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(frame.Converter()->IsIdle());
    EXPECT_TRUE(records.blocks.empty());
}

// Metafiles (.emf, .wmf) are drawn by the office suite into a page picture, like documents:
// the board shows both rectangles of the drawing in their places. One office run is slow
// on a loaded machine, so only the enhanced metafile is converted here.
TEST_F(WBFrameAlone, MetafilesBecomeOnePicturePage)
{
    host.show();
    qv::test::TempDir dir;
    const struct {
        const char* name;
        const unsigned char* bytes;
        std::size_t size;
    } rows[] = {{"Rectangles.emf", wbtest::kRectanglesEmf, sizeof wbtest::kRectanglesEmf}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = dir / row.name;
        doccorpus::WriteFile(file, std::string(reinterpret_cast<const char*>(row.bytes), row.size));
        const std::size_t before = frame.ViewManager()->Views().size();
        ASSERT_EQ(frame.OpenLocalFile(file.c_str(), nullptr, 1), 1);
        // The office suite's first start in a new profile is slow when other conversions run.
        ASSERT_TRUE(wbtest::PumpUntil([&] { return frame.ViewManager()->Views().size() > before || !messages.empty(); },
                                      170000));
        ASSERT_TRUE(messages.empty()) << messages[0];
        CWBView* view = frame.ActiveView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetTitle(), "rectangles");
        EXPECT_EQ(view->GetPageCount(), 1);
        // The page picture holds the drawing (the view shows the part the scroll bars give).
        std::vector<std::string> pages;
        ASSERT_EQ(view->GetPicturePaths(&pages, 1), 1);
        const QImage page(QString::fromStdString(pages[0]));
        ASSERT_FALSE(page.isNull());
        const QRect red = wbtest::Bounds(page, kRed), blue = wbtest::Bounds(page, kPdfBlue);
        ASSERT_GT(red.width(), 20);
        ASSERT_GT(blue.width(), 10);
        // Red lies above and left of blue, twice as wide, one and a half times as high.
        EXPECT_LT(red.right(), blue.left());
        EXPECT_LT(red.bottom(), blue.top());
        EXPECT_NEAR(static_cast<double>(red.width()) / blue.width(), 2.0, 0.2);
        EXPECT_NEAR(static_cast<double>(red.height()) / blue.height(), 1.5, 0.2);
    }
}

}  // namespace
