// Document import without the office suite: page names and kinds, the PDF reader's text
// table, a PDF becoming n page pictures, a broken PDF giving the unsupported-document
// error with nothing left behind, and a hanging office program killed with its helper at
// the time limit or on cancel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "whiteboard/DocConverter.h"
#include "whiteboard/PictureSize.h"
#include "whiteboard/tests/DocImportSinks.h"
#include "whiteboard/tests/GifDecode.h"
#include "docconv/tests/ConvertCorpus.h"

namespace fs = std::filesystem;
using namespace doccorpus;

namespace {

// Every file in a folder, without the converter's hidden ones (profile).
std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(".office-profile"))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DocConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeFolder("conv");
        ASSERT_FALSE(folder.empty());
        converter.SetProgress(&log);
        converter.SetSink(&log);
    }
    void TearDown() override
    {
        converter.Cancel();
        converter.Wait();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    DocConvertResult Convert(const std::string& source)
    {
        DocConvertResult result;
        EXPECT_TRUE(converter.Start(source.c_str(), folder.c_str()));
        EXPECT_TRUE(log.WaitEnd(&result));
        converter.Wait();
        return result;
    }
    std::string folder;
    ConvertLog log;
    CDocConverter converter;
};

TEST(DocConverterNames, KindAndPageNamesFollowTheLowerCaseExtension)
{
    struct Row {
        const char* source;
        int kind;
        const char* page1;
        const char* page3;
    } rows[] = {
        {"Report.DOCX", CDocConverter::kWord, "report1.jpg", "report3.jpg"},
        {"notes.txt", CDocConverter::kWord, "notes1.jpg", "notes3.jpg"},
        {"Sheet.Xls", CDocConverter::kExcel, "sheet1.jpg", "sheet3.jpg"},
        {"talk.pptx", CDocConverter::kPowerPoint, "talk1.jpg", "talk3.jpg"},
        {"Paper.PDF", CDocConverter::kOther, "paper.jpg", "paper(3).jpg"},
        {"index.html", CDocConverter::kOther, "index.jpg", "index(3).jpg"},
    };
    const std::string folder = MakeFolder("names");
    for (const Row& row : rows) {
        ConvertLog log;
        CDocConverter c;
        c.SetSink(&log);
        c.SetTools({"/nonexistent/office", "/nonexistent/pdfinfo", "/nonexistent/pdftoppm"});
        const std::string source = folder + "/" + row.source;
        WriteFile(source, "x");
        ASSERT_TRUE(c.Start(source.c_str(), (folder + "/").c_str())) << row.source;
        DocConvertResult result;
        ASSERT_TRUE(log.WaitEnd(&result));
        c.Wait();
        EXPECT_EQ(c.GetKind(), row.kind) << row.source;
        EXPECT_EQ(c.GetPagePath(1), folder + "/" + row.page1) << row.source;
        EXPECT_EQ(c.GetPagePath(3), folder + "/" + row.page3) << row.source;
        // Without the tools nothing can be made; the page count stays 0.
        EXPECT_NE(result.end, DocConvertResult::End::Done) << row.source;
        EXPECT_EQ(c.GetPageCount(), 0);
        EXPECT_TRUE(c.IsIdle());
    }
    fs::remove_all(folder);
}

TEST_F(DocConverterTest, PdfBecomesOnePicturePerPage)
{
    const std::string source = folder + "/In/Minutes.pdf";
    fs::create_directories(folder + "/In");
    WriteFile(source, PdfOfPages(4));
    const DocConvertResult result = Convert(source);
    ASSERT_EQ(result.end, DocConvertResult::End::Done);
    EXPECT_EQ(result.pages, 4);
    EXPECT_EQ(converter.GetPageCount(), 4);
    EXPECT_EQ(converter.ReadShareMem(), 0);
    EXPECT_EQ(converter.GetName(), "minutes");
    const std::vector<std::string> expected = {"In",          "minutes(2).jpg", "minutes(3).jpg", "minutes(4).jpg",
                                               "minutes.jpg", "minutes.pdf"};
    EXPECT_EQ(Files(folder), expected);
    for (int i = 1; i <= 4; ++i) {
        LONG w = 0, h = 0;
        ASSERT_TRUE(qv::wb::ReadPictureFileSize(converter.GetPagePath(i), &w, &h)) << i;
        EXPECT_EQ(w, 400);  // 300 points at 96 dots per inch
        EXPECT_EQ(h, 266);
    }
    const std::vector<std::string> calls = {"Begin", "SetTotal 4", "Step 1", "Step 2", "Step 3", "Step 4", "End"};
    EXPECT_EQ(log.Calls(), calls);
}

// Where bubblewrap cannot start, the real office program converts confined by the helper
// installed beside the conversion library, which finds it there.
TEST_F(DocConverterTest, WithoutTheJailTheOfficeProgramConvertsConfined)
{
    if (std::system("soffice --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no office suite";
    CDocConverter::Tools tools;
    tools.jail = folder + "/no-bwrap";
    converter.SetTools(tools);
    const std::string source = folder + "/Report.rtf";
    WriteFile(source, TwoPageRtf());
    const DocConvertResult result = Convert(source);
    EXPECT_EQ(result.end, DocConvertResult::End::Done);
    EXPECT_EQ(result.pages, 2);
}

TEST_F(DocConverterTest, BrokenPdfGivesTheUnreadableDocumentErrorAndNoPages)
{
    // A PDF goes straight to the renderer, whose reader refuses it.
    const std::string source = folder + "/broken.pdf";
    WriteFile(source, "%PDF-1.4\nthis is no PDF at all\n");
    const DocConvertResult broken = Convert(source);
    EXPECT_EQ(broken.end, DocConvertResult::End::Failed);
    EXPECT_EQ(broken.code, wbconv::kUnreadable);
    EXPECT_EQ(converter.ReadShareMem(), wbconv::kUnreadable);
    EXPECT_STREQ(ConvertFailureKey(broken.code), "IDS_CONVERT_UNREADABLE");
    EXPECT_EQ(converter.GetPageCount(), 0);
    for (const std::string& name : Files(folder)) {
        EXPECT_FALSE(name.ends_with(".jpg")) << name;
        EXPECT_FALSE(name.starts_with(".convert")) << name;
    }
}

// An office program that writes its PDF only from the given run on (0: never); its
// conversion runs are counted in a file (the profile's set-up run is not one).
std::string MakeFlakyOffice(const std::string& folder, int firstGoodRun, const std::string& pdfBytes)
{
    const std::string pdf = folder + "/prepared.pdf";
    WriteFile(pdf, pdfBytes);
    const std::string path = folder + "/flaky-office";
    WriteFile(path,
              "#!/bin/sh\n"
              "case \" $* \" in *\" --terminate_after_init \"*) exit 0 ;; esac\n"
              "n=$(($(cat '" +
                  folder + "/runs' 2>/dev/null || echo 0) + 1)); echo $n > '" + folder +
                  "/runs'\n"
                  "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                  "[ " +
                  std::to_string(firstGoodRun) + " -gt 0 ] && [ $n -ge " + std::to_string(firstGoodRun) + " ] && cp '" +
                  pdf +
                  "' \"$out/$(basename \"${1%.*}\").pdf\"\n"
                  "exit 0\n");
    chmod(path.c_str(), 0700);
    return path;
}

// An office run that quits without a PDF is tried once more; a second miss is the
// unsupported-document error.
TEST_F(DocConverterTest, OfficeRunWithoutAPdfIsTriedOnceMore)
{
    struct Case {
        int firstGoodRun;
        DocConvertResult::End end;
        int pages;
    };
    for (const Case c : {Case{2, DocConvertResult::End::Done, 2}, Case{0, DocConvertResult::End::Failed, 0}}) {
        SCOPED_TRACE(c.firstGoodRun);
        std::error_code ec;
        fs::remove(folder + "/runs", ec);
        CDocConverter::Tools tools;
        tools.office = MakeFlakyOffice(folder, c.firstGoodRun, PdfOfPages(2));
        doccorpus::RunUnconfined(tools);
        CDocConverter flaky;
        ConvertLog ends;
        flaky.SetSink(&ends);
        flaky.SetTools(tools);
        const std::string source = folder + "/Report.rtf";
        WriteFile(source, TwoPageRtf());
        DocConvertResult result;
        ASSERT_TRUE(flaky.Start(source.c_str(), folder.c_str()));
        ASSERT_TRUE(ends.WaitEnd(&result));
        flaky.Wait();
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.pages, c.pages);
        if (c.end == DocConvertResult::End::Failed) {
            EXPECT_EQ(result.code, wbconv::kUnreadable);
        }
        EXPECT_EQ(ReadFile(folder + "/runs"), "2\n");
    }
}

// A word processor's pages and a sheet's reach the board as GIF page copies under their
// .jpg names: the page on white, 20 pixels in; a slide stays a JPEG. The office program
// here hands over a PDF of two 300 x 200 point pages (400 x 266 pixels) with a blue bar
// 20 points wide on page 1, 40 on page 2.
TEST_F(DocConverterTest, TextAndSheetPagesBecomeGifCopiesOnTheirCanvas)
{
    struct Row {
        const char* source;
        bool gif;
    } rows[] = {{"Report.docx", true}, {"Budget.xlsx", true}, {"Talk.pptx", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        std::error_code ec;
        fs::remove(folder + "/runs", ec);
        CDocConverter::Tools tools;
        tools.office = MakeFlakyOffice(folder, 1, PdfOfPages(2));
        doccorpus::RunUnconfined(tools);
        CDocConverter office;
        ConvertLog ends;
        office.SetSink(&ends);
        office.SetTools(tools);
        const std::string source = folder + "/" + row.source;
        WriteFile(source,
                  "PK\x03\x04"
                  "document");  // a package, as the office suite reads it
        DocConvertResult result;
        ASSERT_TRUE(office.Start(source.c_str(), folder.c_str()));
        ASSERT_TRUE(ends.WaitEnd(&result));
        office.Wait();
        ASSERT_EQ(result.end, DocConvertResult::End::Done);
        ASSERT_EQ(result.pages, 2);
        for (int page = 1; page <= 2; ++page) {
            SCOPED_TRACE(page);
            const std::string path = office.GetPagePath(page);
            EXPECT_TRUE(path.ends_with(std::to_string(page) + ".jpg")) << path;
            const std::string bytes = ReadFile(path);
            if (!row.gif) {
                ASSERT_GE(bytes.size(), 2u);
                EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF) << "a slide stays a JPEG";
                continue;
            }
            ASSERT_EQ(bytes.substr(0, 6), "GIF87a");
            wbtest::DecodedGif gif;
            ASSERT_TRUE(wbtest::DecodeWithGiflib(std::vector<BYTE>(bytes.begin(), bytes.end()), &gif));
            EXPECT_EQ(gif.width, 400 + 40);
            EXPECT_EQ(gif.height, 266 + 40);
            LONG w = 0, h = 0;
            ASSERT_TRUE(qv::wb::ReadPictureFileSize(path, &w, &h)) << "the page service measures it";
            EXPECT_EQ(w, gif.width);
            auto near = [&](int x, int y, int r, int g, int b) {
                const BYTE* c = gif.At(x, y);
                return std::abs(c[0] - r) < 48 && std::abs(c[1] - g) < 48 && std::abs(c[2] - b) < 48;
            };
            // The margin and the page's own white around the bar.
            for (auto [x, y] : {std::pair{0, 0}, {19, 150}, {200, 10}, {430, 300}, {100, 100}})
                EXPECT_TRUE(near(x, y, 255, 255, 255)) << x << "," << y;
            // The bar: from 10 points in (13 pixels, 33 on the canvas), 50 points high,
            // ending 10 points above the page's foot (253, on the canvas 273).
            EXPECT_TRUE(near(40, 250, 0, 0, 255));
            EXPECT_TRUE(near(40, 212, 0, 0, 255));
            EXPECT_TRUE(near(40, 282, 255, 255, 255)) << "below the bar";
            EXPECT_TRUE(near(28, 250, 255, 255, 255)) << "left of the bar";
            // Page 2's bar is twice as wide: 30 to 50 points is blue only there.
            EXPECT_EQ(near(80, 250, 0, 0, 255), page == 2);
        }
        for (const std::string& name : Files(folder))
            EXPECT_FALSE(name.starts_with(".convert")) << name;
        fs::remove(office.GetPagePath(1), ec);
        fs::remove(office.GetPagePath(2), ec);
    }
}

struct HangCase {
    const char* name;
    bool cancel;
};
void PrintTo(const HangCase& c, std::ostream* os)
{
    *os << c.name;
}

class DocConverterHang : public DocConverterTest, public ::testing::WithParamInterface<HangCase> {};

TEST_P(DocConverterHang, OfficeProgramIsKilledWithItsHelperAndLeavesNothing)
{
    const std::string pidFile = folder + "/helper.pid";
    CDocConverter::Tools tools;
    tools.office = MakeHangingOffice(folder, pidFile);
    doccorpus::RunUnconfined(tools);
    converter.SetTools(tools);
    converter.SetTimeLimitMs(GetParam().cancel ? 120000 : 1500);
    const std::string source = folder + "/talk.pptx";
    WriteFile(source, ThreeSlidePresentation());
    ASSERT_TRUE(converter.Start(source.c_str(), folder.c_str()));
    EXPECT_FALSE(converter.IsIdle());
    EXPECT_FALSE(converter.Start(source.c_str(), folder.c_str())) << "one conversion at a time";
    // The helper runs once its pid is written.
    for (int i = 0; i < 6000 && !fs::exists(pidFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(pidFile));
    const int helper = std::stoi(ReadFile(pidFile));
    if (GetParam().cancel)
        converter.Cancel();
    DocConvertResult result;
    ASSERT_TRUE(log.WaitEnd(&result));
    converter.Wait();
    if (GetParam().cancel) {
        EXPECT_EQ(result.end, DocConvertResult::End::Cancelled);
        EXPECT_EQ(converter.ReadShareMem(), wbconv::kRunning) << "never read as a success";
    } else {
        EXPECT_EQ(result.end, DocConvertResult::End::Failed);
        EXPECT_EQ(result.code, wbconv::kTimedOut);
        EXPECT_STREQ(ConvertFailureKey(result.code), "IDS_CONVERT_TIMEOUT");
    }
    for (int i = 0; i < 500 && !ProcessGone(helper); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessGone(helper)) << "the office program's helper was killed with it";
    EXPECT_TRUE(converter.IsIdle());
    EXPECT_EQ(log.Ends(), 1);
    for (const std::string& name : Files(folder)) {
        EXPECT_FALSE(name.ends_with(".jpg")) << name;
        EXPECT_FALSE(name.starts_with(".convert")) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, DocConverterHang,
                         ::testing::Values(HangCase{"TimeLimit", false}, HangCase{"Cancel", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
