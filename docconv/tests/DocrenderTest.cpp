// The agent and its engine without the office suite: the result codes, the extension and
// target rules, pictures, PDFs through poppler at the printer's settings, bad inputs,
// awkward file names, the printer values, the restart rule and the job deadline.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "common/TraceLog.h"
#include "docconv/OfficeInput.h"
#include "docconv/OfficeJail.h"
#include "docconv/PdfInfo.h"
#include "docconv/tests/ConvertCorpus.h"
#include "docconv/tests/DocrenderFixture.h"
#include "docconv/tests/ProtectedDocs.h"
#include "docconv/tests/TestPictures.h"
#include "platform/Paths.h"
#include "platform/RegistryStore.h"
#include "printprefs/Rasterprefs.h"
#include "printprefs/VirtualPrinter.h"

namespace fs = std::filesystem;
using doccorpus::JpegInfo;
using doccorpus::ReadJpeg;

namespace {

// Adds helpers for conversions, page reading, leftover checks and registry reads. Each test starts
// with the agent already bound to the fixture's printer.
class DocrenderTest : public DocrenderFixture {
protected:
    int Convert(const std::string& source, const std::string& target)
    {
        return m_agent.ConvertDoc(source.c_str(), target.c_str());
    }
    // A failed read is recorded as a test failure naming the path, but the default info is still
    // returned, so the later checks fail on its values instead of stopping.
    JpegInfo Page(const std::string& path)
    {
        JpegInfo info;
        EXPECT_TRUE(ReadJpeg(path, &info)) << path;
        return info;
    }
    // True when the work folder's top level holds no page picture (.jpg), no staging folder
    // (.docrender prefix) and no partial file (.part). Any .jpg counts, so tests that converted
    // successfully earlier must remove those pages first.
    bool NoPagesOrStages()
    {
        for (const std::string& name : Files()) {
            if (name.ends_with(".jpg") || name.starts_with(".docrender") || name.ends_with(".part"))
                return false;
        }
        return true;
    }
    std::string Misc(const char* name)
    {
        const std::string key = std::string("Software\\") + kPrinter + "\\misc";
        qv::RegistryStore store(qv::GetRuntimeDir() + "registry.ini");
        if (auto d = store.GetDword(key, name))
            return std::to_string(*d);
        return store.GetString(key, name).value_or("<none>");
    }
};

}  // namespace

// An agent that was never initialised has no engine. Conversion gives NOENGINE, the text-property
// call fails, and the exported function and variable still give 42 and 0.
TEST(DocrenderAgent, CallsWithoutAnEngineAreRefused)
{
    CDocrender agent;
    EXPECT_EQ(agent.ConvertDoc("/etc/hostname", "/tmp/x/out.jpg"), DOCRENDER_ERR_NOENGINE);
    EXPECT_FALSE(agent.Text2TiffProperty(1, 2, 3, 4, 5, 6, nullptr, 7, 8));
    EXPECT_EQ(agent.Engine(), nullptr);
    EXPECT_EQ(fnDocrender(), 42);
    EXPECT_EQ(nDocrender, 0);
}

TEST_F(DocrenderTest, InitAgentBindsOnePrinterAndPutsTheDefaultBack)
{
    EXPECT_EQ(qv::printer::DefaultPrinter(), kPrinter);
    // Cleans the fixture's engine so the default it set goes back before the test picks another
    // default.
    m_agent.CleanAgent();
    ASSERT_TRUE(qv::printer::SetDefaultPrinter("Office Laser"));
    ASSERT_TRUE(qv::printer::Install("Second Printer"));
    // Binding makes the bound printer the default, replacing "Office Laser".
    EXPECT_EQ(m_agent.InitAgent(kPrinter, 5), DOCRENDER_OK);
    EXPECT_EQ(qv::printer::DefaultPrinter(), kPrinter);
    EXPECT_EQ(m_agent.InitAgent("Second Printer", 5), DOCRENDER_OK);
    ASSERT_NE(m_agent.Engine(), nullptr);
    EXPECT_STREQ(m_agent.Engine()->PrinterName(), "Second Printer");
    // The first engine put "Office Laser" back; the second one found it and changes it again.
    EXPECT_EQ(qv::printer::DefaultPrinter(), "Second Printer");
    m_agent.CleanAgent();
    // After CleanAgent the default is the one the second engine found, which is the one the first
    // engine had put back.
    EXPECT_EQ(qv::printer::DefaultPrinter(), "Office Laser");

    // An unknown printer leaves no engine, so the agent refuses conversion just as a fresh agent
    // does.
    EXPECT_EQ(m_agent.InitAgent("No Such Printer", 5), DOCRENDER_ERR_PRINTER_OPEN);
    EXPECT_EQ(m_agent.Engine(), nullptr);
    EXPECT_EQ(m_agent.ConvertDoc("/etc/hostname", "/tmp/out.jpg"), DOCRENDER_ERR_NOENGINE);

    CDocrender other;
    ASSERT_EQ(other.InitAgent(kPrinter, 5), DOCRENDER_OK);
    // Assignment moves the engine: the source agent is left without one, so two agents never hold
    // the same engine.
    m_agent = other;
    EXPECT_EQ(other.Engine(), nullptr);
    EXPECT_NE(m_agent.Engine(), nullptr);
}

// Each number is stored as a DWORD under <printer>\Text2TiffProperty and the font as a string. The
// font is non-ASCII text passed through a writable char array and must come back byte for byte.
TEST_F(DocrenderTest, TextPagePropertiesGoToThePrintersKey)
{
    char font[] = "宋体";
    EXPECT_TRUE(m_agent.Text2TiffProperty(2100, 2970, 10, 20, 30, 40, font, 42, 700));
    qv::RegistryStore store;
    const std::string key = std::string("Software\\") + kPrinter + "\\Text2TiffProperty";
    EXPECT_EQ(store.GetString(key, "FontName").value_or(""), "宋体");
    const std::pair<const char*, std::uint32_t> values[] = {
        {"PageWidth", 2100}, {"PageHeight", 2970}, {"LeftMargin", 10}, {"RightMargin", 20},
        {"TopMargin", 30},   {"BottomMargin", 40}, {"FontHeight", 42}, {"FontWeight", 700}};
    for (const auto& [name, value] : values)
        EXPECT_EQ(store.GetDword(key, name).value_or(0), value) << name;
}

// Both tools point at missing programs, so any row that reaches an application ends with APPSTART.
// This proves the driver was chosen without either program being installed.
TEST_F(DocrenderTest, TargetsAndSourceExtensionsDecideTheDriver)
{
    const std::string png = m_work + "/band.png";
    ASSERT_TRUE(doccorpus::WritePicture(png, doccorpus::PictureKind::kPng, 64, 48));
    DocrenderTools missing;
    missing.office = "/nonexistent/soffice";
    missing.pdfInfo = "/nonexistent/pdfinfo";
    m_agent.Engine()->SetTools(missing);
    // A folder name containing a dot tests that the extension is taken from the file name alone.
    fs::create_directories(m_work + "/dir.v2");
    const std::string noDot = Put("report", "plain text");
    const std::string dirDot = Put("dir.v2/report", "plain text");
    const std::string unknown = Put("notes.xyz", "plain text");
    struct Row {
        const char* name;
        std::string source;
        std::string target;
        int result;
    };
    // The target must end in .jpg in any case; .jpeg, .tif and the five-character "p.jpg" are
    // refused. The source extension, in any case, picks the driver: no extension means the word
    // processor, and an unknown extension is unsupported.
    const Row rows[] = {
        {"upper-case JPG target", png, m_work + "/OUT.JPG", DOCRENDER_OK},
        {".jpeg target", png, m_work + "/out.jpeg", DOCRENDER_ERR_UNSUPPORTED},
        {".tif target", png, m_work + "/out.tif", DOCRENDER_ERR_UNSUPPORTED},
        {"five-character target", png, "p.jpg", DOCRENDER_ERR_UNSUPPORTED},
        {"missing source", m_work + "/absent.pdf", m_work + "/out.jpg", DOCRENDER_ERR_SOURCE},
        {"no dot: a word-processor document", noDot, m_work + "/out.jpg", DOCRENDER_ERR_APPSTART},
        {"the only dot in a folder name", dirDot, m_work + "/out.jpg", DOCRENDER_ERR_UNSUPPORTED},
        {"no driver", unknown, m_work + "/out.jpg", DOCRENDER_ERR_UNSUPPORTED},
        {"pdf reader missing", Put("a.PDF", doccorpus::PdfOfPages(1)), m_work + "/out.jpg", DOCRENDER_ERR_APPSTART},
        {"text by the word processor", Put("a.log", "x"), m_work + "/out.jpg", DOCRENDER_ERR_APPSTART},
        {"a metafile drawn by the office suite", Put("m.WMF", "x"), m_work + "/out.jpg", DOCRENDER_ERR_APPSTART},
    };
    // Each row runs independently; its name is printed when its code differs.
    for (const Row& row : rows)
        EXPECT_EQ(Convert(row.source, row.target), row.result) << row.name;
    // Only the upper-case target was made; every row aimed at out.jpg failed before writing it.
    EXPECT_TRUE(fs::exists(m_work + "/OUT.JPG"));
    EXPECT_FALSE(fs::exists(m_work + "/out.jpg"));
}

// Pictures of four kinds are each decoded and written as one JPEG page at their own size in three
// components. The printer's settings block compares equal afterwards.
TEST_F(DocrenderTest, PicturesAreReEncodedWithoutTouchingThePrinter)
{
    CRasterprefs prefs(kPrinter);
    // The image format is set to 4, the value the later non-JPEG test also uses, before the
    // snapshot. Any change the picture path made to it would then show in the comparison.
    prefs.SetCurImageFileFormat(static_cast<IMAGE_FORMAT>(4));
    const std::string before = Block(kPrinter);
    const struct {
        const char* name;
        doccorpus::PictureKind kind;
    } rows[] = {{"a.png", doccorpus::PictureKind::kPng},
                {"b.bmp", doccorpus::PictureKind::kBmp},
                {"c.GIF", doccorpus::PictureKind::kGif},
                {"d.tif", doccorpus::PictureKind::kTiff}};
    for (const auto& row : rows) {
        const std::string source = m_work + "/" + row.name;
        ASSERT_TRUE(doccorpus::WritePicture(source, row.kind, 321, 123)) << row.name;
        const std::string target = source + ".jpg";
        ASSERT_EQ(Convert(source, target), DOCRENDER_OK) << row.name;
        const JpegInfo page = Page(target);
        EXPECT_EQ(page.width, 321) << row.name;
        EXPECT_EQ(page.height, 123) << row.name;
        EXPECT_EQ(page.components, 3) << row.name;
    }
    // The page count belongs to the last conversion, the TIFF, which has a single page.
    EXPECT_EQ(m_agent.Engine()->LastPageCount(), 1);
    EXPECT_EQ(Block(kPrinter), before) << "pictures never touch the printer settings";
}

// All four unreadable inputs, whatever their kind, give DOCRENDER_ERR_NOENGINE and leave no page,
// stage or partial file.
TEST_F(DocrenderTest, BadPicturesGiveTheirCodeAndNoOutput)
{
    // A BMP header that promises 30000 x 30000 pixels: refused before it is decoded.
    std::string huge = "BM";
    huge += std::string("\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00", 16);
    huge += std::string("\x30\x75\x00\x00\x30\x75\x00\x00\x01\x00\x18\x00", 12);
    huge += std::string(24, '\0');
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"text.png", "this is no picture\n"},
        {"huge.bmp", huge},
        {"empty.gif", ""},
        {"cut.tif", std::string("II*\0\x08\0\0\0\x05\0", 10)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Convert(Put(row.name, row.bytes), m_work + "/" + row.name + ".jpg"), DOCRENDER_ERR_NOENGINE)
            << row.name;
    }
    EXPECT_TRUE(NoPagesOrStages());
}

TEST_F(DocrenderTest, PdfPagesFollowTheResolutionQualityAndDepthOfThePrinter)
{
    const std::string pdf = Put("minutes.pdf", doccorpus::PdfOfPages(4));
    CRasterprefs prefs(kPrinter);
    // Page size in pixels is points / 72 × dpi, rounded up. At 150 dpi: 300 × 150 / 72 = 625 and
    // 200 × 150 / 72 ≈ 416.7 → 417. The second row gives 300 × 200 / 72 ≈ 833.3 → 834 across and
    // 200 × 100 / 72 ≈ 277.8 → 278 down.
    struct Row {
        RESOLUTION resolution;
        int width;
        int height;
    };
    // 300 x 200 points.
    for (const Row row : {Row{RES_150, 625, 417}, Row{RES_100X200, 834, 278}}) {
        prefs.SetResolution(row.resolution);
        // The target is named after the enum's numeric value. Page 1 is the target itself and
        // later pages get "(n)" inserted, so "r5(4).jpg" is page 4 of the row whose resolution
        // value is 5.
        const std::string target = m_work + "/r" + std::to_string(row.resolution) + ".jpg";
        ASSERT_EQ(Convert(pdf, target), DOCRENDER_OK);
        EXPECT_EQ(m_agent.Engine()->LastPageCount(), 4);
        for (int i = 1; i <= 4; ++i) {
            const JpegInfo page = Page(CDocrenderEngine::PagePath(target, i));
            EXPECT_EQ(page.width, row.width) << row.resolution << " page " << i;
            EXPECT_EQ(page.height, row.height) << row.resolution << " page " << i;
        }
    }
    EXPECT_TRUE(fs::exists(m_work + "/r5(4).jpg"));
    EXPECT_EQ(Misc("szOutput"), "") << "the target path is only there while the PDF prints";

    // The same page at two JPEG qualities; then in grey at the 8-bit grey depth.
    prefs.SetResolution(RES_150);
    const std::string striped = Put("striped.pdf", doccorpus::StripedPdf());
    prefs.SetJPEGQuality(15);
    ASSERT_EQ(Convert(striped, m_work + "/low.jpg"), DOCRENDER_OK);
    prefs.SetJPEGQuality(98);
    ASSERT_EQ(Convert(striped, m_work + "/high.jpg"), DOCRENDER_OK);
    // The low-quality file must be less than half the size of the high-quality one.
    EXPECT_LT(fs::file_size(m_work + "/low.jpg") * 2, fs::file_size(m_work + "/high.jpg"));
    EXPECT_FALSE(Page(m_work + "/high.jpg").grey);
    prefs.SetColorDepth(CD_8BIT_256GRAY);
    // A page range of 4 lets all four pages through, and no fifth page is made.
    prefs.SetPrintMaxPage(4);
    ASSERT_EQ(Convert(pdf, m_work + "/grey.jpg"), DOCRENDER_OK);
    EXPECT_TRUE(Page(m_work + "/grey.jpg").grey);
    EXPECT_EQ(m_agent.Engine()->LastPageCount(), 4);
    EXPECT_FALSE(fs::exists(m_work + "/grey(5).jpg"));
}

// The page limit: the printer's page range when it sets one, else the default. A document
// past it is refused with its own code before any page is made. The reproduction: a PDF
// of 3,000 small pages (about 470 KB) used to become 3,000 page pictures.
TEST_F(DocrenderTest, ADocumentPastThePageLimitIsRefusedAndLeavesNoPage)
{
    // The lowest resolution keeps small the one row that makes as many pages as the default limit.
    CRasterprefs prefs(kPrinter);
    prefs.SetResolution(RES_50);
    const std::string many = Put("many.pdf", doccorpus::PdfOfPages(3000));
    EXPECT_GT(fs::file_size(many), 400000u);
    struct Row {
        int range;  // the printer's page range, 0: none
        std::string source;
        int result;
        int limit;
    };
    // A range of 0 means the default limit applies. A nonzero range becomes the limit, so the
    // four-page PDF fails at 3 and passes at 4.
    const Row rows[] = {
        {0, many, DOCRENDER_ERR_TOO_MANY_PAGES, CDocrenderEngine::kDefaultPageLimit},
        {0, Put("limit.pdf", doccorpus::PdfOfPages(CDocrenderEngine::kDefaultPageLimit + 1)),
         DOCRENDER_ERR_TOO_MANY_PAGES, CDocrenderEngine::kDefaultPageLimit},
        // At the limit: page numbers of three digits in the renderer's names.
        {0, Put("at-limit.pdf", doccorpus::PdfOfPages(CDocrenderEngine::kDefaultPageLimit)), DOCRENDER_OK,
         CDocrenderEngine::kDefaultPageLimit},
        {3, Put("four.pdf", doccorpus::PdfOfPages(4)), DOCRENDER_ERR_TOO_MANY_PAGES, 3},
        {4, Put("four.pdf", doccorpus::PdfOfPages(4)), DOCRENDER_OK, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.range);
        prefs.SetPrintMaxPage(row.range);
        EXPECT_EQ(Convert(row.source, m_work + "/out.jpg"), row.result);
        // PageLimit reports the limit the last conversion used, on refusal as well as on success.
        EXPECT_EQ(m_agent.Engine()->PageLimit(), row.limit);
        if (row.result != DOCRENDER_OK) {
            EXPECT_TRUE(NoPagesOrStages());
        } else {
            const int pages = m_agent.Engine()->LastPageCount();
            // A success must make exactly limit pages and none beyond. The pages are then removed
            // so NoPagesOrStages holds for the failing rows that follow.
            EXPECT_EQ(pages, row.limit);
            EXPECT_GT(Page(CDocrenderEngine::PagePath(m_work + "/out.jpg", pages)).width, 0);
            EXPECT_FALSE(fs::exists(CDocrenderEngine::PagePath(m_work + "/out.jpg", pages + 1)));
            for (int page = 1; page <= pages; ++page)
                fs::remove(CDocrenderEngine::PagePath(m_work + "/out.jpg", page));
        }
    }
    // The last row was the four-page PDF, and the count reflects it.
    EXPECT_EQ(m_agent.Engine()->LastPageCount(), 4);
}

// A printer set to format 4 with 1-bit colour has its stored settings switched to JPEG and 24-bit
// colour by a PDF conversion, and the page comes out in colour.
TEST_F(DocrenderTest, ANonJpegPrinterIsSwitchedToJpegPagesInTrueColour)
{
    CRasterprefs prefs(kPrinter);
    prefs.SetCurImageFileFormat(static_cast<IMAGE_FORMAT>(4));
    prefs.SetColorDepth(CD_1BIT);
    ASSERT_EQ(Convert(Put("one.pdf", doccorpus::PdfOfPages(1)), m_work + "/one.jpg"), DOCRENDER_OK);
    EXPECT_EQ(prefs.GetCurImageFileFormat(), IMGFMT_JPEG);
    EXPECT_EQ(prefs.GetColorDepth(), CD_24BIT_TRUECOLOR);
    EXPECT_FALSE(Page(m_work + "/one.jpg").grey);
}

TEST_F(DocrenderTest, BrokenAndEmptyPdfsGiveTheSourceErrorAndNoPages)
{
    std::string empty = doccorpus::PdfOfPages(1);
    const std::size_t kids = empty.find("/Kids [");
    // Replaces everything from "/Kids [" to the end of "/Count 1" (8 characters) with an empty
    // kids list and a count of 0, giving a PDF with no pages.
    empty.replace(kids, empty.find("/Count 1") + 8 - kids, "/Kids [] /Count 0");
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"broken.pdf", "%PDF-1.4\nthis is no PDF at all\n"},
        {"zero.pdf", empty},
        {"picture.pdf", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'x')},
    };
    // A broken body, zero pages and a PNG signature under a .pdf name all give
    // DOCRENDER_ERR_SOURCE.
    for (const auto& row : rows) {
        EXPECT_EQ(Convert(Put(row.name, row.bytes), m_work + "/" + row.name + ".jpg"), DOCRENDER_ERR_SOURCE)
            << row.name;
    }
    EXPECT_TRUE(NoPagesOrStages());
}

TEST_F(DocrenderTest, APdfThatNeedsAPasswordGivesThePasswordErrorAndNoPages)
{
    // The same encryption with an empty user password opens without one: the file is sound.
    ASSERT_EQ(Convert(Put("open.pdf", doccorpus::ProtectedPdf(3, "")), m_work + "/open.jpg"), DOCRENDER_OK);
    EXPECT_EQ(m_agent.Engine()->LastPageCount(), 3);
    // 625 is the same page width the 150 dpi rows give for these pages.
    EXPECT_EQ(Page(CDocrenderEngine::PagePath(m_work + "/open.jpg", 3)).width, 625);
    // Removes the three pages so the final NoPagesOrStages sees only what the locked file left.
    for (const std::string& name : {std::string("open.jpg"), std::string("open(2).jpg"), std::string("open(3).jpg")})
        fs::remove(m_work + "/" + name);

    const std::string locked = Put("locked.pdf", doccorpus::ProtectedPdf(3, "geheim"));
    // Without a page fit, the password error comes from the plain conversion path.
    EXPECT_EQ(Convert(locked, m_work + "/locked.jpg"), DOCRENDER_ERR_PASSWORD);
    // Also when the page size is asked first (the whiteboard's import).
    m_agent.Engine()->SetPageFit(DocrenderPageFit{150, 800, 600});
    EXPECT_EQ(Convert(locked, m_work + "/locked.jpg"), DOCRENDER_ERR_PASSWORD);
    EXPECT_TRUE(NoPagesOrStages());
}

TEST_F(DocrenderTest, AwkwardFileNamesPassAsSingleArguments)
{
    // The names look like options or hold spaces, quotes, a shell substitution or non-ASCII text,
    // and each must reach the tools as one argument. A split name would lose pages, and a name run
    // by a shell would create a file x.
    const char* names[] = {"-l 1 -png.pdf", "two words.pdf", "quote\"s 'and' $(touch x).pdf", "会议 纪要é.pdf",
                           "--help.pdf"};
    for (const char* name : names) {
        const std::string source = Put(name, doccorpus::PdfOfPages(2));
        // Drops ".pdf" (4 characters) and adds a leading '-', so "two words.pdf" becomes "-two
        // words.jpg" and the target looks like an option too.
        const std::string target = m_work + "/-" + std::string(name).substr(0, std::string(name).size() - 4) + ".jpg";
        ASSERT_EQ(Convert(source, target), DOCRENDER_OK) << name;
        EXPECT_EQ(Page(target).width, 625) << name;
        EXPECT_EQ(Page(CDocrenderEngine::PagePath(target, 2)).width, 625) << name;
    }
    EXPECT_FALSE(fs::exists(m_work + "/x"));
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(DocrenderTest, SpreadsheetPrinterValuesAreResetWhateverTheDriverReturned)
{
    // Resolution and compression are set to values the spreadsheet path must override with its
    // own.
    CRasterprefs prefs(kPrinter);
    prefs.SetResolution(RES_300);
    prefs.SetCompressionMethod(COMP_LZW);
    DocrenderTools missing;
    missing.office = "/nonexistent/soffice";
    m_agent.Engine()->SetTools(missing);
    // nFileFormat is already 100 before the conversion, so the check afterwards shows the value
    // was put back rather than merely left alone.
    EXPECT_EQ(Misc("nFileFormat"), "100");
    EXPECT_EQ(Convert(Put("sheet.xlsx", doccorpus::ThreeSheetSpreadsheet()), m_work + "/sheet.jpg"),
              DOCRENDER_ERR_APPSTART);
    EXPECT_EQ(Misc("nFileFormat"), "100");
    EXPECT_EQ(Misc("DefaultYResolution"), "0");
    EXPECT_EQ(Misc("Compression"), "100");
    EXPECT_EQ(Misc("szOutput"), "");
}

TEST_F(DocrenderTest, ApplicationsAreClosedBeforeEvery126thDriverCall)
{
    DocrenderTools missing;
    missing.pdfInfo = "/nonexistent/pdfinfo";
    // The engine counts driver calls, failed ones included.
    CDocrenderEngine* engine = m_agent.Engine();
    const std::string pdf = Put("a.pdf", doccorpus::PdfOfPages(1));
    // Calls that fail to start their application still count.
    engine->SetTools(missing);
    for (int i = 1; i <= 125; ++i)
        ASSERT_EQ(Convert(pdf, m_work + "/a.jpg"), DOCRENDER_ERR_APPSTART);
    EXPECT_EQ(engine->ConversionCount(), 125);
    // Default tools bring the PDF reader back, so the 126th call succeeds. After it the count
    // reads 0 and the PDF application is running, and the next call makes the count 1.
    engine->SetTools(DocrenderTools{});
    ASSERT_EQ(Convert(pdf, m_work + "/a.jpg"), DOCRENDER_OK);
    EXPECT_EQ(engine->ConversionCount(), 0) << "the 126th call closed everything first";
    EXPECT_TRUE(engine->AppRunning(CDocrenderEngine::kPdf));
    ASSERT_EQ(Convert(pdf, m_work + "/a.jpg"), DOCRENDER_OK);
    EXPECT_EQ(engine->ConversionCount(), 1);
}

// Re-initialises with a 3-second deadline so the hanging office program times out quickly. The
// helper it started must be gone within 10 s of the timeout.
TEST_F(DocrenderTest, AHangingHelperIsKilledWithItsGroupAtTheDeadline)
{
    m_agent.CleanAgent();
    ASSERT_EQ(m_agent.InitAgent(kPrinter, 3), DOCRENDER_OK);
    const std::string pidFile = m_work + "/helper.pid";
    DocrenderTools tools;
    tools.office = doccorpus::MakeHangingOffice(m_work, pidFile);
    doccorpus::RunUnconfined(tools);
    m_agent.Engine()->SetTools(tools);
    const int result = Convert(Put("talk.pptx", doccorpus::ThreeSlidePresentation()), m_work + "/talk.jpg");
    EXPECT_EQ(result, DOCRENDER_ERR_TIMEOUT);
    // On a very busy machine the script may not have come as far as its helper.
    if (fs::exists(pidFile)) {
        const int helper = std::stoi(doccorpus::ReadFile(pidFile));
        EXPECT_TRUE(doccorpus::ProcessGoneWithin(helper, 10000)) << "the helper went with its group";
    }
    // No job is left queued in the printer monitor after the timeout.
    EXPECT_EQ(m_agent.Engine()->Monitor()->QueuedJobs(), 0u);
    EXPECT_TRUE(NoPagesOrStages());
}

TEST_F(DocrenderTest, CancelEndsTheRunningJobAtOnce)
{
    const std::string pidFile = m_work + "/helper.pid";
    DocrenderTools tools;
    tools.office = doccorpus::MakeHangingOffice(m_work, pidFile);
    doccorpus::RunUnconfined(tools);
    m_agent.Engine()->SetTools(tools);
    // Waits for the helper's pid file, polling every 10 ms for up to 3000 × 10 ms = 30 s, then
    // cancels from this second thread while ConvertDoc blocks.
    std::thread canceller([&] {
        for (int i = 0; i < 3000 && !fs::exists(pidFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_agent.Cancel();
    });
    const auto begin = std::chrono::steady_clock::now();
    const int result = Convert(Put("talk.pptx", doccorpus::ThreeSlidePresentation()), m_work + "/talk.jpg");
    canceller.join();
    EXPECT_EQ(result, DOCRENDER_ERR_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(100)) << "long before the 120 s deadline";
    EXPECT_TRUE(doccorpus::ProcessGoneWithin(std::stoi(doccorpus::ReadFile(pidFile)), 10000));
    EXPECT_EQ(Convert(Put("a.pdf", doccorpus::PdfOfPages(1)), m_work + "/a.jpg"), DOCRENDER_ERR_TIMEOUT)
        << "every later job fails until the cancel is reset";
    m_agent.Engine()->ResetCancel();
    // Reuses the a.pdf written by the previous Put.
    EXPECT_EQ(Convert(m_work + "/a.pdf", m_work + "/a.jpg"), DOCRENDER_OK);
}

// A cancel that comes while the office program is starting, before its job is queued, finds
// no job to delete: the program is still ended at once, not left to the job deadline.
TEST_F(DocrenderTest, ACancelWhileTheOfficeProgramStartsEndsIt)
{
    // A deadline no run reaches: only the cancel can end the job.
    m_agent.CleanAgent();
    ASSERT_EQ(m_agent.InitAgent(kPrinter, 3600), DOCRENDER_OK);
    DocrenderTools tools;
    tools.office = doccorpus::MakeHangingOffice(m_work, m_work + "/helper.pid");
    doccorpus::RunUnconfined(tools);
    m_agent.Engine()->SetTools(tools);
    // The started hook receives the office program's pid when the program starts, before its job
    // is queued, and cancels right there.
    CPrinterMonitorThread* monitor = m_agent.Engine()->Monitor();
    int office = 0;
    monitor->SetStartedHook([&](int pid) {
        office = pid;
        m_agent.Cancel();
    });
    const std::string source = Put("talk.pptx", doccorpus::ThreeSlidePresentation());
    // Runs the conversion on its own thread so the wait for it can be bounded.
    auto conversion = std::async(std::launch::async, [&] { return Convert(source, m_work + "/talk.jpg"); });
    // Waits for the conversion's end; the bound only turns a hang into a failure.
    const bool ended = conversion.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the cancelled conversion still ran";
    if (!ended)
        monitor->DeleteAllJobs();
    EXPECT_EQ(conversion.get(), DOCRENDER_ERR_TIMEOUT);
    monitor->SetStartedHook(nullptr);
    ASSERT_NE(office, 0);
    // The process whose pid the hook recorded must be gone, not left to run to the deadline.
    EXPECT_TRUE(doccorpus::ProcessGone(office));
    EXPECT_EQ(monitor->QueuedJobs(), 0u);
    EXPECT_TRUE(NoPagesOrStages());
}

// A web archive whose page would grow past its bound (one 1 MB picture shown 400 times),
// and XML whose source page would, are refused as unreadable before the office program starts, and leaves nothing; a
// document of 200 KB of unclosed tags reaches the office program at once, as text.
TEST_F(DocrenderTest, WebPagesPastTheirBoundAreRefusedAndUnclosedTagsPassAsText)
{
    const std::string seen = m_work + "/seen.html";
    // The script copies its last argument, the file the engine hands over, to seen.html, so the
    // test can see what reached the office program.
    const std::string office = Put("office.sh", "#!/bin/sh\nfor a; do last=$a; done\ncp \"$last\" '" + seen + "'\n");
    ASSERT_EQ(chmod(office.c_str(), 0755), 0);
    DocrenderTools tools;
    tools.office = office;
    doccorpus::RunUnconfined(tools);
    m_agent.Engine()->SetTools(tools);
    // 400 references to one picture of 1 << 20 bytes (1 MiB).
    EXPECT_EQ(Convert(Put("pictures.mht", doccorpus::ArchiveNamingOnePicture(400, 1 << 20)), m_work + "/pictures.jpg"),
              DOCRENDER_ERR_SOURCE);
    EXPECT_FALSE(fs::exists(seen)) << "the office program never ran";
    EXPECT_TRUE(NoPagesOrStages());
    // XML becomes the page of its source text, within the same bound: 4 MiB of quotes would
    // make one of 25 MB.
    EXPECT_EQ(Convert(Put("quotes.xml", std::string(4 << 20, '"')), m_work + "/quotes.jpg"), DOCRENDER_ERR_SOURCE);
    // Prints the size that reached the office program, or 0 when it never ran.
    std::printf("4 MiB of quotes as XML: %ju bytes reached the office program\n",
                static_cast<std::uintmax_t>(fs::exists(seen) ? fs::file_size(seen) : 0));
    EXPECT_FALSE(fs::exists(seen)) << "the office program never ran";
    EXPECT_TRUE(NoPagesOrStages());

    const auto begin = std::chrono::steady_clock::now();
    // 200 × 1024 bytes of unclosed tags. The script makes no PDF, so the result is SOURCE, but its
    // copy shows what was handed on and how long that took.
    EXPECT_EQ(Convert(Put("agenda.doc", doccorpus::UnclosedTags(200 * 1024)), m_work + "/agenda.jpg"),
              DOCRENDER_ERR_SOURCE)
        << "the stand-in makes no PDF";
    std::printf("200 KB of unclosed tags through the engine: %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    ASSERT_TRUE(fs::exists(seen));
    // The handed-on page begins with the safe-HTML prefix, then the tags escaped as text, with '<'
    // written as "&lt;".
    EXPECT_TRUE(doccorpus::ReadFile(seen).starts_with(qv::doc::SafeHtml("") + "<html><body>&lt;a b &lt;a b "));
    EXPECT_TRUE(NoPagesOrStages());
}

// The office program runs in the jail, given the job's folders and no network; where the
// jail cannot start it runs confined, and the log says so once; where neither can start,
// office documents are refused and the office program never runs, unless the settings
// allow it unconfined, as before.
TEST_F(DocrenderTest, TheOfficeProgramRunsJailedOrConfinedOrNotAtAll)
{
    // Each script run appends a line, so runs and jail calls can be counted afterwards.
    const std::string runs = m_work + "/office-runs";
    const std::string office = Put("office.sh", "#!/bin/sh\necho ran >> '" + runs + "'\n");
    const std::string calls = m_work + "/jail-calls";
    // A jail that starts: it notes its arguments and runs what follows "--".
    const std::string jail = Put("jail.sh", "#!/bin/sh\necho \"$*\" >> '" + calls +
                                                "'\nwhile [ \"$1\" != -- ]; do shift; done\nshift\nexec \"$@\"\n");
    // One where user namespaces are missing, as bubblewrap says then.
    const std::string broken =
        Put("broken-jail.sh", "#!/bin/sh\necho 'bwrap: No permissions to creating new namespace' >&2\nexit 1\n");
    for (const std::string* script : {&office, &jail, &broken})
        ASSERT_EQ(chmod(script->c_str(), 0755), 0);
    std::string log;
    g_TraceLog.SetDebugSink([&](const char* text, std::size_t length) { log.append(text, length); });
    // Counts overlapping occurrences by moving one character past each match; for example, "aaa"
    // holds "aa" twice.
    const auto countIn = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    const std::string page = Put("a.html", "<html><body><p>t</p></body></html>");
    DocrenderTools tools;
    tools.office = office;
    tools.jail = jail;
    m_agent.Engine()->SetTools(tools);
    // The stand-in makes no PDF: each conversion tries twice, after one run that sets up the
    // profile every job gets a fresh copy of.
    EXPECT_EQ(Convert(page, m_work + "/a.jpg"), DOCRENDER_ERR_SOURCE);
    EXPECT_EQ(Convert(page, m_work + "/a.jpg"), DOCRENDER_ERR_SOURCE);
    // Two conversions of two tries each, plus the one set-up run, make 5 office runs.
    EXPECT_EQ(countIn(doccorpus::ReadFile(runs), "ran"), 5);
    const std::string called = doccorpus::ReadFile(calls);
    EXPECT_EQ(countIn(called, "\n"), 6) << "one try of the jail, then every run in it: " << called;
    // The jail probe runs the canonical path of true exactly once.
    EXPECT_EQ(countIn(called, " -- " + fs::canonical(qv::doc::FindProgram("true")).string() + "\n"), 1) << called;
    for (const char* option : {"--unshare-net", "--tmpfs /tmp", "--new-session", "--clearenv"})
        EXPECT_EQ(countIn(called, option), 6) << option << ": " << called;
    // The four job runs each bind their own stage read-write; the set-up run binds none.
    EXPECT_EQ(countIn(called, "--bind " + m_work + "/.docrender-"), 4) << "the stage, read-write: " << called;
    const std::string profile = m_agent.Engine()->ProfileDir();
    EXPECT_EQ(countIn(called, "--bind " + profile + " " + profile + " "), 2) << "the try binds it twice: " << called;
    EXPECT_EQ(countIn(called, "--bind " + profile + "made " + profile + "made "), 2)
        << "the profile's set-up binds it twice, and no job binds it: " << called;
    EXPECT_EQ(countIn(called, "--bind " + profile + "profile " + profile + "profile "), 4)
        << "each run its own copy: " << called;
    // No argument names the work folder itself, only its staging subfolders.
    EXPECT_EQ(countIn(called, " " + m_work + " "), 0) << "the documents' folder stays outside: " << called;
    EXPECT_EQ(countIn(called, m_root + "/config"), 0) << called;
    // Each of the 5 office runs gets a UserInstallation profile argument right after "--".
    EXPECT_EQ(countIn(called, "-- " + office + " -env:UserInstallation="), 5) << called;
    EXPECT_EQ(countIn(log, "without a jail"), 0) << log;

    // The confinement helper's stand-in notes its arguments as the jail's does.
    fs::remove(runs);
    fs::remove(calls);
    // A jail that fails to start alongside a working confinement helper: the engine falls back to
    // the helper and logs the reason once.
    tools.jail = broken;
    tools.confine = jail;
    m_agent.Engine()->SetTools(tools);
    EXPECT_EQ(Convert(page, m_work + "/a.jpg"), DOCRENDER_ERR_SOURCE);
    EXPECT_EQ(Convert(page, m_work + "/a.jpg"), DOCRENDER_ERR_SOURCE);
    EXPECT_EQ(countIn(doccorpus::ReadFile(runs), "ran"), 5) << "the office program ran confined";
    const std::string confined = doccorpus::ReadFile(calls);
    EXPECT_EQ(countIn(confined, "\n"), 6) << "one try of the confinement, then every run in it: " << confined;
    // Each of the six confinement calls carries read-only /usr, sockets in /tmp and a fixed PATH.
    for (const char* option : {"--read /usr ", "--sockets /tmp ", "--setenv PATH /usr/bin:/bin "})
        EXPECT_EQ(countIn(confined, option), 6) << option << ": " << confined;
    EXPECT_EQ(countIn(confined, "--write " + m_work + "/.docrender-"), 4) << "the stage, read-write: " << confined;
    EXPECT_EQ(countIn(confined, " " + m_work + " "), 0) << "the documents' folder stays outside: " << confined;
    EXPECT_EQ(countIn(confined, "-- " + office + " -env:UserInstallation="), 5) << confined;
    EXPECT_EQ(countIn(log, "the office program runs confined (Landlock "), 1) << log;
    EXPECT_EQ(countIn(log, "without a jail (" + broken + ": it cannot start here: no unprivileged user namespaces)"), 1)
        << log;

    fs::remove(runs);
    // With no confinement helper and the jail still failing, office documents are refused with
    // DOCRENDER_ERR_UNCONFINED and the office program never runs.
    tools.confine.clear();
    m_agent.Engine()->SetTools(tools);
    EXPECT_EQ(Convert(page, m_work + "/a.jpg"), DOCRENDER_ERR_UNCONFINED);
    EXPECT_EQ(Convert(page, m_work + "/a.jpg"), DOCRENDER_ERR_UNCONFINED);
    EXPECT_FALSE(fs::exists(runs)) << "the office program ran unconfined";
    EXPECT_EQ(countIn(log, "office documents are refused"), 1) << log;
    // allowUnconfined lets the office program run with neither jail nor confinement, giving one
    // set-up and two tries.
    tools.allowUnconfined = true;
    m_agent.Engine()->SetTools(tools);
    EXPECT_EQ(Convert(page, m_work + "/a.jpg"), DOCRENDER_ERR_SOURCE);
    g_TraceLog.SetDebugSink(nullptr);
    EXPECT_EQ(countIn(doccorpus::ReadFile(runs), "ran"), 3) << "the set-up and two tries, unconfined";
    // The helper path is empty here, which leaves two spaces in the logged text.
    EXPECT_EQ(countIn(log, "or confinement (the confinement helper  is not installed), as the settings allow"), 1)
        << log;
    EXPECT_TRUE(NoPagesOrStages());
}

// The profile the office program set up once goes (a temporary-file cleaner, the user)
// between two jobs: the next job sets it up again, or writes our settings into it again,
// and converts; every job's profile holds our settings.
TEST_F(DocrenderTest, AProfileThatWentIsMadeAgain)
{
    // Appends "set-up" for each run given --terminate_after_init. Otherwise it writes a one-page
    // PDF into --outdir, but only when the profile's settings file holds DisableMacrosExecution.
    const std::string setUps = m_work + "/set-ups";
    // Makes a PDF only in a profile that holds our settings.
    const std::string office =
        Put("office.sh",
            "#!/bin/sh\n"
            "for a; do\n"
            "  case $a in\n"
            "  -env:UserInstallation=file://*) profile=${a#-env:UserInstallation=file://} ;;\n"
            "  --terminate_after_init) echo set-up >> '" +
                setUps +
                "'; exit 0 ;;\n"
                "  esac\n"
                "done\n"
                "out=.\n"
                "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                "grep -q DisableMacrosExecution \"$profile/user/registrymodifications.xcu\" || exit 1\n"
                "cat > \"$out/document.pdf\" <<'END-OF-PDF'\n" +
                doccorpus::PdfOfPages(1) + "\nEND-OF-PDF\n");
    ASSERT_EQ(chmod(office.c_str(), 0755), 0);
    DocrenderTools tools;
    tools.office = office;
    doccorpus::RunUnconfined(tools);
    const std::string source = Put("notes.txt", "notes\n");
    const std::string profile = m_agent.Engine()->ProfileDir();
    const struct {
        const char* name;
        std::string removed;
    } rows[] = {
        {"the profile set up once", profile + "made"},
        {"the engine's whole profile folder", profile},
        {"the settings of the profile set up once", profile + "made/user/registrymodifications.xcu"},
    };
    // Each row converts once, removes part of the profile, then converts twice more; each of these
    // conversions must succeed with one page.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(setUps);
        // The tools are set again for each row.
        m_agent.Engine()->SetTools(tools);
        ASSERT_EQ(Convert(source, m_work + "/notes.jpg"), DOCRENDER_OK);
        ASSERT_TRUE(fs::exists(row.removed));
        fs::remove_all(row.removed);
        const int r = Convert(source, m_work + "/notes.jpg");
        // Each set-up adds the 7 bytes "set-up\n", so the file size divided by 7 counts the
        // set-ups.
        std::printf("%s removed between two jobs: ConvertDoc %d, pages %d, set-ups %zu\n", row.name, r,
                    m_agent.Engine()->LastPageCount(), doccorpus::ReadFile(setUps).size() / 7);
        EXPECT_EQ(r, DOCRENDER_OK);
        EXPECT_EQ(m_agent.Engine()->LastPageCount(), 1);
        EXPECT_EQ(Page(m_work + "/notes.jpg").width, 625);
        EXPECT_EQ(Convert(source, m_work + "/notes.jpg"), DOCRENDER_OK) << "and the one after it";
        // The single page is removed so NoPagesOrStages holds and the next row starts clean.
        fs::remove(m_work + "/notes.jpg");
        EXPECT_TRUE(NoPagesOrStages());
    }
}

// The two lines may come in either order, and other fields are ignored. Zero, negative or 8388608
// pages, a missing size, a size not written as "w x h", sides of 0, NaN or 99999 points, and empty
// text are refused; 10000 pages pass.
TEST(PdfInfoText, ReadsPagesAndTheFirstPageSize)
{
    struct Row {
        const char* text;
        bool ok;
        int pages;
        double width, height;
    } rows[] = {
        {"Title: x\nPages:           2\nPage size:       612 x 792 pts (letter)\n", true, 2, 612, 792},
        {"Pages: 3\nPage size: 793.701 x 446.457 pts\n", true, 3, 793.701, 446.457},
        {"Page size: 10 x 10 pts\nPages: 1", true, 1, 10, 10},
        {"Pages: 0\nPage size: 10 x 10 pts\n", false, 0, 0, 0},
        {"Pages: 10000\nPage size: 10 x 10 pts\n", true, 10000, 10, 10},
        {"Pages: 8388608\nPage size: 10 x 10 pts\n", false, 0, 0, 0},
        {"Pages: 2\n", false, 0, 0, 0},
        {"Pages: 2\nPage size: 10 by 10 pts\n", false, 0, 0, 0},
        {"Pages: 2\nPage size: 0 x 10 pts\n", false, 0, 0, 0},
        {"Pages: 2\nPage size: 10 x 99999 pts\n", false, 0, 0, 0},
        {"Pages: 2\nPage size: nan x 10 pts\n", false, 0, 0, 0},
        {"Pages: -4\nPage size: 10 x 10 pts\n", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    // Parsed values are compared only for rows that parse.
    for (const Row& row : rows) {
        qv::doc::PdfInfo info;
        EXPECT_EQ(qv::doc::ParsePdfInfo(row.text, &info), row.ok) << row.text;
        if (!row.ok)
            continue;
        EXPECT_EQ(info.pages, row.pages) << row.text;
        EXPECT_DOUBLE_EQ(info.widthPts, row.width) << row.text;
        EXPECT_DOUBLE_EQ(info.heightPts, row.height) << row.text;
    }
}
