// Fax files: the cover page drawn on a template and written with the printer's
// compression, pages counted, files merged with and without a cover. The files are
// checked by libtiff's own tiffinfo and by reading their rows back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "docconv/tests/ConvertCorpus.h"
#include "docconv/tests/DocrenderFixture.h"
#include "docconv/tests/TestPictures.h"
#include "platform/Process.h"
#include "printprefs/Rasterprefs.h"

namespace fs = std::filesystem;

namespace {

// One page for WriteFaxTiff; compression is a libtiff COMPRESSION_* code.
struct PageSpec {
    std::uint32_t width;
    std::uint32_t length;
    float xres;
    float yres;
    std::uint16_t compression;
};

// A fax file of the given pages; each row has a black run whose place tells page and row.
bool WriteFaxTiff(const std::string& path, const std::vector<PageSpec>& pages)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PageSpec& s = pages[p];
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.length);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, s.xres);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, s.yres);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // The whole page goes into one strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.length);
        std::vector<std::uint8_t> row((s.width + 7) / 8);
        for (std::uint32_t y = 0; y < s.length; ++y) {
            std::fill(row.begin(), row.end(), 0);
            // One byte of eight black pixels (min-is-white), moving one byte every 10 rows and 3
            // bytes per page. E.g. page 1, row 25: (3 + 2) % 216 = byte 5, pixels 40 to 47 of a
            // 1728-wide row.
            row[(p * 3 + y / 10) % row.size()] = 0xFF;
            if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
                return false;
        }
        // Ends this page's directory, so the next spec becomes a separate page.
        if (!TIFFWriteDirectory(tif))
            return false;
    }
    TIFFClose(tif);
    return true;
}

// What tiffinfo prints for a file ("" when it could not run).
std::string TiffInfo(const std::string& path)
{
    int fds[2];
    // The child writes to fds[1]. The parent closes its copy right after spawning so that read
    // sees end of file once the child exits; if spawning fails, read ends at once and the text
    // stays empty.
    if (pipe(fds) != 0)
        return {};
    qv::SpawnOptions options;
    options.stdoutFd = fds[1];
    const int pid = qv::SpawnProcess("tiffinfo", {path}, options);
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    if (pid > 0)
        qv::WaitProcess(pid, qv::kInfinite);
    return text;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one byte after each hit, so overlapping hits count: "aa" occurs twice in
    // "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The black pixels of one page of a 1-bit file, as read by libtiff.
struct Bitmap {
    std::uint32_t width = 0, length = 0;
    std::vector<std::vector<bool>> black;
    // Counts black pixels in the half-open box [x0, x1) x [y0, y1), clipped at the page's right
    // and bottom edges.
    int BlackIn(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1 && y < static_cast<int>(length); ++y) {
            for (int x = x0; x < x1 && x < static_cast<int>(width); ++x)
                n += black[y][x] ? 1 : 0;
        }
        return n;
    }
};

// page is the directory index from 0; a file or page that cannot be opened yields an empty Bitmap
// of width and length 0.
Bitmap ReadPage(const std::string& path, int page)
{
    Bitmap b;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif || !TIFFSetDirectory(tif, static_cast<tdir_t>(page)))
        return b;
    // Min-is-white unless the file says otherwise. Under min-is-black a set bit is white, hence
    // the inversion below.
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &b.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &b.length);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    for (std::uint32_t y = 0; y < b.length; ++y) {
        TIFFReadScanline(tif, row.data(), y, 0);
        std::vector<bool> line(b.width);
        for (std::uint32_t x = 0; x < b.width; ++x) {
            // Pixel x is in byte x / 8 under mask 0x80 >> (x % 8), e.g. x = 10 is byte 1, mask
            // 0x20.
            const bool set = row[x / 8] & (0x80 >> (x % 8));
            line[x] = photometric == PHOTOMETRIC_MINISWHITE ? set : !set;
        }
        b.black.push_back(std::move(line));
    }
    TIFFClose(tif);
    return b;
}

class TiffFaxTest : public DocrenderFixture {
protected:
    // Makes the cover template and sets the fixture printer to 1 bit and Group 4 before each test.
    // Later tests show covers follow these printer settings by changing only them.
    void SetUp() override
    {
        DocrenderFixture::SetUp();
        // The template's file name contains a space.
        m_template = m_work + "/cover template.png";
        // A white page with a black frame 20 pixels wide.
        ASSERT_TRUE(doccorpus::WritePicturePixels(m_template, doccorpus::PictureKind::kPng, 1728, 1800,
                                                  [](int x, int y, std::uint8_t* p) {
                                                      // 20-pixel frame: columns below 20 or from 1708
                                                      // (1728 - 20), rows below 20 or from 1780 (1800 -
                                                      // 20).
                                                      const bool frame = x < 20 || y < 20 || x >= 1708 || y >= 1780;
                                                      p[0] = p[1] = p[2] = frame ? 0 : 255;
                                                  }));
        CRasterprefs prefs(kPrinter);
        prefs.SetColorDepth(CD_1BIT);
        prefs.SetCompressionMethod(COMP_CCITT_G4);
        prefs.SetFillOrder(static_cast<FILL_ORDER>(1));
    }
    // Pads or cuts texts to exactly eight, filling with "", so {"x"} sets only the first field;
    // the c_str pointers live as long as texts.
    int Cover(const std::string& out, const std::vector<std::string>& texts)
    {
        std::vector<const char*> t;
        for (const std::string& s : texts)
            t.push_back(s.c_str());
        t.resize(8, "");
        return m_agent.CreateCover(m_template.c_str(), out.c_str(), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
    }
    // Writes a PNG of a page when QUVELAN_SHOT_DIR is set.
    static void Shot(const Bitmap& b, const std::string& name)
    {
        const char* dir = std::getenv("QUVELAN_SHOT_DIR");
        if (!dir)
            return;
        doccorpus::WritePicturePixels(
            std::string(dir) + "/" + name, doccorpus::PictureKind::kPng, static_cast<int>(b.width),
            static_cast<int>(b.length),
            [&b](int x, int y, std::uint8_t* p) { p[0] = p[1] = p[2] = b.black[y][x] ? 0 : 255; });
    }
    std::string m_template;
};

}  // namespace

// A fresh agent with no engine refuses covers, but counting and merging pages still work. A failed
// cover merge must leave no output file.
TEST(TiffWithoutEngine, CoverNeedsAnEngineTheOthersDoNot)
{
    CDocrender agent;
    EXPECT_EQ(agent.CreateCover("t.png", "o.tif", "", "", "", "", "", "", "", ""), DOCRENDER_ERR_NOT_INITIALIZED);
    const std::string folder = doccorpus::MakeFolder("tiff");
    const std::string one = folder + "/one.tif";
    ASSERT_TRUE(WriteFaxTiff(one, {{1728, 100, 204, 196, COMPRESSION_CCITTFAX4}}));
    // The temporary stream writes and closes within this statement, before the file is read.
    std::ofstream(folder + "/text.tif") << "no TIFF at all";
    EXPECT_EQ(agent.GetTiffPageCount(one.c_str()), 1);
    EXPECT_EQ(agent.GetTiffPageCount((folder + "/text.tif").c_str()), DOCRENDER_ERR_SOURCE);
    EXPECT_EQ(agent.GetTiffPageCount((folder + "/absent.tif").c_str()), DOCRENDER_ERR_SOURCE);
    EXPECT_EQ(agent.TiffMerge(one.c_str(), one.c_str(), (folder + "/two.tif").c_str()), kTiffMergeOk);
    EXPECT_EQ(agent.GetTiffPageCount((folder + "/two.tif").c_str()), 2);
    EXPECT_EQ(agent.TiffMergeCover(one.c_str(), (folder + "/absent.tif").c_str(), (folder + "/x.tif").c_str()),
              kTiffMergeOpenFailed);
    EXPECT_FALSE(fs::exists(folder + "/x.tif"));
    fs::remove_all(folder);
}

TEST_F(TiffFaxTest, TheCoverPageCarriesTheTextsAtTheFaxResolution)
{
    const std::string out = m_work + "/cover-zh.tif";
    const std::string note = "请于今日下午三点前回复确认，谢谢。Please confirm by three o'clock today.";
    ASSERT_EQ(Cover(out, {"张伟", "北京会议室", "010-8888 6666", "2026-12-15", "李娜", "上海分公司", "", note}),
              DOCRENDER_OK);
    const std::string info = TiffInfo(out);
    // The cover takes the template's 1728 x 1800 size, the fax resolution and the Group 4 code set
    // in SetUp.
    EXPECT_NE(info.find("Image Width: 1728 Image Length: 1800"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 204, 196 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: min-is-white"), std::string::npos) << info;
    EXPECT_NE(info.find("Page Number: 0-1"), std::string::npos) << info;
    EXPECT_NE(info.find("ImageDescription: OblimarPrinter"), std::string::npos) << info;
    EXPECT_EQ(m_agent.GetTiffPageCount(out.c_str()), 1);

    const Bitmap page = ReadPage(out, 0);
    ASSERT_EQ(page.length, 1800u);
    // (5, 5) lies inside the template's 20-pixel frame.
    EXPECT_TRUE(page.black[5][5]) << "a black template pixel stays black";
    EXPECT_FALSE(page.black[300][300]);
    // Text 1 is drawn in rows 434 to 475, right of column 550.
    EXPECT_GT(page.BlackIn(550, 434, 1708, 476), 50) << "text 1";
    EXPECT_EQ(page.BlackIn(20, 434, 550, 476), 0) << "texts start at column 550";
    EXPECT_EQ(page.BlackIn(550, 1040, 1708, 1082), 0) << "an empty text 7 leaves its field as it was";
    // Rows 1220 to 1719 are text 8's field; the long mixed-script note must wrap before column
    // 1201.
    EXPECT_GT(page.BlackIn(550, 1220, 1200, 1720), 200) << "text 8, wrapped";
    EXPECT_EQ(page.BlackIn(1201, 1220, 1700, 1720), 0) << "text 8 keeps inside its rectangle";
    Shot(page, "fax_cover_zh.png");

    const std::string en = m_work + "/cover-en.tif";
    ASSERT_EQ(Cover(en, {"Wei Zhang", "Meeting room, Beijing", "+86 10 8888 6666", "15 December 2026", "Na Li",
                         "Shanghai office", "Page 1 of 3", "Please confirm by three o'clock today, thank you."}),
              DOCRENDER_OK);
    // The Latin-script cover is checked only for success; the shot is for viewing.
    Shot(ReadPage(en, 0), "fax_cover_en.png");
}

TEST_F(TiffFaxTest, TheEighthTextNeedsMoreThanThirtyBytesAndCompressionFollowsThePrinter)
{
    // 30 bytes leave text 8's field blank, while 31 bytes below draw into it.
    ASSERT_EQ(Cover(m_work + "/a.tif", {"", "", "", "", "", "", "", std::string(30, 'x')}), DOCRENDER_OK);
    EXPECT_EQ(ReadPage(m_work + "/a.tif", 0).BlackIn(550, 1220, 1708, 1720), 0);
    ASSERT_EQ(Cover(m_work + "/b.tif", {"", "", "", "", "", "", "", std::string(31, 'x')}), DOCRENDER_OK);
    EXPECT_GT(ReadPage(m_work + "/b.tif", 0).BlackIn(550, 1220, 1708, 1720), 50);

    CRasterprefs prefs(kPrinter);
    struct Row {
        COMPRESSION method;
        const char* scheme;
    };
    // Each method must reach the file. The absence of "Group 4 Options" shows SetUp's Group 4
    // setting is replaced.
    for (const Row row :
         {Row{COMP_NONE, "Compression Scheme: None"}, Row{COMP_CCITT_G3_2D, "CCITT Group 3"},
          Row{COMP_LZW, "Compression Scheme: LZW"}, Row{COMP_PACKBITS, "PackBits"}, Row{COMP_FLATE, "AdobeDeflate"}}) {
        prefs.SetCompressionMethod(row.method);
        // Files are named by the method's numeric value.
        const std::string out = m_work + "/c" + std::to_string(row.method) + ".tif";
        ASSERT_EQ(Cover(out, {"x"}), DOCRENDER_OK) << row.scheme;
        const std::string info = TiffInfo(out);
        EXPECT_NE(info.find(row.scheme), std::string::npos) << info;
        EXPECT_EQ(info.find("Group 4 Options"), std::string::npos) << info;
        // A single "x" is small, so only 10 black pixels are required.
        EXPECT_GT(ReadPage(out, 0).BlackIn(550, 434, 1708, 476), 10) << row.scheme;
    }
    EXPECT_NE(TiffInfo(m_work + "/c2.tif").find("2-d encoding"), std::string::npos);

    // Bad templates and outputs.
    std::ofstream(m_work + "/text.png") << "no picture";
    // A template that is not a picture and an output folder that does not exist both report a
    // source error and leave no file.
    EXPECT_EQ(m_agent.CreateCover((m_work + "/text.png").c_str(), (m_work + "/d.tif").c_str(), "", "", "", "", "", "",
                                  "", ""),
              DOCRENDER_ERR_SOURCE);
    EXPECT_EQ(Cover(m_work + "/no such folder/e.tif", {"x"}), DOCRENDER_ERR_SOURCE);
    EXPECT_FALSE(fs::exists(m_work + "/d.tif"));
}

TEST_F(TiffFaxTest, MergedFilesKeepEachPagesFieldsAndNumberThePages)
{
    const std::string a = m_work + "/three.tif";
    const std::string b = m_work + "/two.tif";
    // Three Group 4 pages at 204 x 196 and two Group 3 pages 2048 wide at 200 x 100, so the merge
    // must keep fields that differ per page.
    ASSERT_TRUE(WriteFaxTiff(a, {{1728, 300, 204, 196, COMPRESSION_CCITTFAX4},
                                 {1728, 320, 204, 196, COMPRESSION_CCITTFAX4},
                                 {1728, 340, 204, 196, COMPRESSION_CCITTFAX4}}));
    ASSERT_TRUE(
        WriteFaxTiff(b, {{2048, 200, 200, 100, COMPRESSION_CCITTFAX3}, {2048, 210, 200, 100, COMPRESSION_CCITTFAX3}}));
    const std::string out = m_work + "/merged.tif";
    ASSERT_EQ(m_agent.TiffMerge(a.c_str(), b.c_str(), out.c_str()), kTiffMergeOk);
    EXPECT_EQ(m_agent.GetTiffPageCount(out.c_str()), 5);
    const std::string info = TiffInfo(out);
    EXPECT_EQ(Count(info, "TIFF Directory"), 5) << info;
    for (int i = 0; i < 5; ++i) {
        // Each of the 5 directories carries its own page index 0 to 4.
        EXPECT_NE(info.find("Page Number: " + std::to_string(i) + "-1"), std::string::npos) << i;
    }
    EXPECT_EQ(Count(info, "CCITT Group 4"), 3);
    EXPECT_EQ(Count(info, "Compression Scheme: CCITT Group 3"), 2);
    EXPECT_EQ(Count(info, "Resolution: 200, 100 pixels/inch"), 2);
    // Every merged page is written lsb-to-msb, though WriteFaxTiff sets no fill order.
    EXPECT_EQ(Count(info, "FillOrder: lsb-to-msb"), 5);
    const Bitmap fourth = ReadPage(out, 3);
    const Bitmap source = ReadPage(b, 0);
    EXPECT_EQ(fourth.width, 2048u);
    // Merged page 3 is b's page 0, and its pixels must match row for row.
    EXPECT_EQ(fourth.black, source.black) << "rows copied as they were";

    const std::string cover = m_work + "/cover.tif";
    ASSERT_TRUE(WriteFaxTiff(cover, {{1728, 1700, 204, 98, COMPRESSION_CCITTFAX3}}));
    const std::string faxed = m_work + "/faxed.tif";
    ASSERT_EQ(m_agent.TiffMergeCover(cover.c_str(), a.c_str(), faxed.c_str()), kTiffMergeOk);
    const std::string coverInfo = TiffInfo(faxed);
    EXPECT_EQ(Count(coverInfo, "TIFF Directory"), 3) << coverInfo;
    // The cover (1700 rows) and the first document page (300 rows) form one page of 2000 rows, so
    // three document pages give three directories.
    EXPECT_NE(coverInfo.find("Image Width: 1728 Image Length: 2000"), std::string::npos) << coverInfo;
    EXPECT_EQ(Count(coverInfo, "Resolution: 204, 98 pixels/inch"), 3) << "every page carries the cover's resolution";
    EXPECT_EQ(Count(coverInfo, "Compression Scheme: CCITT Group 3"), 3);
    const Bitmap first = ReadPage(faxed, 0);
    const Bitmap docFirst = ReadPage(a, 0);
    ASSERT_EQ(first.length, 2000u);
    // Rows 1700 to 1999 of the first output page are the document's rows 0 to 299.
    for (int y = 0; y < 300; ++y)
        EXPECT_EQ(first.black[1700 + y], docFirst.black[y]) << y;
}

TEST_F(TiffFaxTest, BrokenInputsLeaveNoOutput)
{
    const std::string good = m_work + "/good.tif";
    ASSERT_TRUE(WriteFaxTiff(good, {{1728, 400, 204, 196, COMPRESSION_NONE}}));
    // A directory that points past the end of the file.
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string badDirectory = bytes;
    // Bytes 4 to 7 of the header hold the first directory's offset; in either byte order these
    // values point hundreds of megabytes past the end of a file of about 86 KB.
    badDirectory[4] = '\xF0';
    badDirectory[5] = '\xFF';
    badDirectory[6] = '\xFF';
    badDirectory[7] = '\x0F';
    std::ofstream(m_work + "/baddir.tif", std::ios::binary) << badDirectory;
    // A page whose rows are cut off.
    std::ofstream(m_work + "/cut.tif", std::ios::binary) << bytes.substr(0, 8 + 1728 / 8 * 100);
    const std::string out = m_work + "/out.tif";
    EXPECT_EQ(m_agent.GetTiffPageCount((m_work + "/baddir.tif").c_str()), DOCRENDER_ERR_SOURCE);
    EXPECT_EQ(m_agent.TiffMerge((m_work + "/baddir.tif").c_str(), good.c_str(), out.c_str()), kTiffMergeOpenFailed);
    EXPECT_FALSE(fs::exists(out));
    const int cut = m_agent.TiffMerge(good.c_str(), (m_work + "/cut.tif").c_str(), out.c_str());
    // Any failure code is accepted, but no output may remain.
    EXPECT_NE(cut, kTiffMergeOk);
    EXPECT_FALSE(fs::exists(out));
}

namespace {

// Rows of pseudo-random pixels, the same for the same seed.
std::vector<std::vector<std::uint8_t>> NoiseRows(std::uint32_t width, std::uint32_t length, std::uint32_t seed)
{
    std::vector<std::vector<std::uint8_t>> rows(length, std::vector<std::uint8_t>((width + 7) / 8));
    for (auto& row : rows) {
        for (auto& byte : row) {
            // A fixed linear congruential step, so the same seed always gives the same rows.
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(seed >> 16);
        }
        if (width % 8)
            row.back() &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    }
    return rows;
}

// One page of the given rows, one strip a row (as libtiff writes every compression whole).
bool WriteRowsTiff(const std::string& path, const std::vector<std::vector<std::uint8_t>>& rows, std::uint32_t width,
                   std::uint16_t compression)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rows.size()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // One row per strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    bool ok = true;
    for (std::uint32_t y = 0; ok && y < rows.size(); ++y)
        ok = TIFFWriteScanline(tif, const_cast<std::uint8_t*>(rows[y].data()), y, 0) >= 0;
    TIFFClose(tif);
    return ok;
}

// Rows of one page that differ from the expected ones (unreadable rows count too).
int DifferingRows(const std::string& path, int page, const std::vector<std::vector<std::uint8_t>>& expected)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return static_cast<int>(expected.size());
    int differ = 0;
    if (!TIFFSetDirectory(tif, static_cast<tdir_t>(page))) {
        differ = static_cast<int>(expected.size());
    } else {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        for (std::uint32_t y = 0; y < expected.size(); ++y) {
            // Whole rows are compared, so a page whose scanline size differs from the expected
            // rows counts every row.
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0 || row != expected[y])
                ++differ;
        }
    }
    TIFFClose(tif);
    return differ;
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a high-water mark (kilobytes on Linux), so a difference only shows growth of
    // the peak.
    return usage.ru_maxrss;
}

// A little-endian TIFF of one page whose fields promise a scanline of bits x samples x
// width bits, with four bytes of data: 126 bytes in all.
std::string TinyTiff(std::uint32_t width, std::uint16_t bits, std::uint16_t samples)
{
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    const Entry entries[] = {{256, 4, width}, {257, 4, 1},       {258, 3, bits}, {259, 3, 1}, {262, 3, 1},
                             {273, 4, 122},   {277, 3, samples}, {278, 4, 1},    {279, 4, 4}};
    // Layout: 8-byte header, 2-byte entry count, nine 12-byte entries and a 4-byte zero next
    // offset reach byte 122, the data offset named in the entries; 4 data bytes make 126.
    std::string b("II*\0\x08\0\0\0", 8);
    auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(9, 2);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(1, 4);
        put(e.value, 4);
    }
    put(0, 4);
    b += std::string(4, '\0');
    return b;
}

}  // namespace

TEST_F(TiffFaxTest, PagesThatAreNoFaxPagesFailBeforeAnyRowBuffer)
{
    const std::string good = m_work + "/good.tif";
    ASSERT_TRUE(WriteFaxTiff(good, {{1728, 100, 204, 196, COMPRESSION_CCITTFAX4}}));
    const std::string out = m_work + "/out.tif";
    struct Row {
        const char* name;
        std::uint32_t width;
        std::uint16_t bits, samples;
    };
    // Each of these once had the merge allocate and clear a row buffer of 1 GiB or more.
    const Row rows[] = {
        {"a billion 8-bit pixels", 1u << 30, 8, 1},
        {"a billion 1-bit pixels", 1u << 30, 1, 1},
        {"16 bits, 255 samples", 1u << 23, 16, 255},
        {"one bit, three samples", 1728, 1, 3},
    };
    for (const Row& row : rows) {
        const std::string bytes = TinyTiff(row.width, row.bits, row.samples);
        ASSERT_EQ(bytes.size(), 126u);
        const std::string tiny = m_work + "/tiny.tif";
        std::ofstream(tiny, std::ios::binary) << bytes;
        const long before = PeakKilobytes();
        // Tiny as first or second input, plain merge or cover merge: each must fail as a write
        // failure.
        EXPECT_EQ(m_agent.TiffMerge(tiny.c_str(), good.c_str(), out.c_str()), kTiffMergeWriteFailed) << row.name;
        EXPECT_EQ(m_agent.TiffMerge(good.c_str(), tiny.c_str(), out.c_str()), kTiffMergeWriteFailed) << row.name;
        EXPECT_EQ(m_agent.TiffMergeCover(tiny.c_str(), good.c_str(), out.c_str()), kTiffMergeWriteFailed) << row.name;
        EXPECT_EQ(m_agent.TiffMergeCover(good.c_str(), tiny.c_str(), out.c_str()), kTiffMergeWriteFailed) << row.name;
        // 64 * 1024 KiB is 64 MiB of allowed peak growth.
        EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << row.name << ": the peak grew by that many KiB";
        EXPECT_FALSE(fs::exists(out)) << row.name;
    }
}

TEST_F(TiffFaxTest, WordAlignedHuffmanPagesAndMergedFilesComeBackWhole)
{
    // A word-aligned Modified Huffman page: libtiff writes it whole one row a strip, but
    // loses rows when it writes the page as the one strip of a merge.
    const std::uint32_t width = 1728;
    // 60 rows of noise, seed 7.
    const auto noise = NoiseRows(width, 60, 7);
    const std::string rlew = m_work + "/rlew.tif";
    ASSERT_TRUE(WriteRowsTiff(rlew, noise, width, COMPRESSION_CCITTRLEW));
    // Checks the source itself before any merge is blamed.
    ASSERT_EQ(DifferingRows(rlew, 0, noise), 0) << "the source reads back whole";
    const std::string g4 = m_work + "/g4.tif";
    ASSERT_TRUE(WriteFaxTiff(g4, {{width, 120, 204, 196, COMPRESSION_CCITTFAX4}}));
    const std::string once = m_work + "/once.tif";
    ASSERT_EQ(m_agent.TiffMerge(rlew.c_str(), g4.c_str(), once.c_str()), kTiffMergeOk);
    EXPECT_EQ(DifferingRows(once, 0, noise), 0) << "the Huffman page merged";
    const std::string cover = m_work + "/cover.tif";
    // The Huffman file serves as cover, so page 0 begins with its 60 rows; only those rows are
    // compared.
    ASSERT_EQ(m_agent.TiffMergeCover(rlew.c_str(), g4.c_str(), cover.c_str()), kTiffMergeOk);
    EXPECT_EQ(DifferingRows(cover, 0, noise), 0) << "the Huffman cover";

    // A Group 4 page followed by an uncompressed and an LZW one, as a merge writes them
    // (one strip, bits in the fax order): merging that file again reads every row.
    const auto plain = NoiseRows(width, 80, 11);
    const std::string none = m_work + "/none.tif";
    const std::string lzw = m_work + "/lzw.tif";
    ASSERT_TRUE(WriteRowsTiff(none, plain, width, COMPRESSION_NONE));
    ASSERT_TRUE(WriteRowsTiff(lzw, plain, width, COMPRESSION_LZW));
    const std::string two = m_work + "/two.tif";
    const std::string three = m_work + "/three.tif";
    ASSERT_EQ(m_agent.TiffMerge(g4.c_str(), none.c_str(), two.c_str()), kTiffMergeOk);
    ASSERT_EQ(m_agent.TiffMerge(two.c_str(), lzw.c_str(), three.c_str()), kTiffMergeOk);
    const std::string again = m_work + "/again.tif";
    // again holds g4, none, lzw and g4 as pages 0 to 3, the first three having already passed
    // through merges.
    ASSERT_EQ(m_agent.TiffMerge(three.c_str(), g4.c_str(), again.c_str()), kTiffMergeOk);
    EXPECT_EQ(m_agent.GetTiffPageCount(again.c_str()), 4);
    EXPECT_EQ(DifferingRows(again, 1, plain), 0) << "the uncompressed page";
    EXPECT_EQ(DifferingRows(again, 2, plain), 0) << "the LZW page";
    EXPECT_EQ(ReadPage(again, 3).black, ReadPage(g4, 0).black);
}

namespace {

struct CoverCompression {
    // A test name, also used for the output file and the instance name.
    const char* name;
    int depth;  // the printer's colour depth: JPEG asks for true colour, the fax codes for 1 bit
    // An int, so values outside the enum such as 99 can be passed.
    int method;
    const char* scheme;  // what tiffinfo says of the file
};

// gtest prints the parameter with this, showing only the row's name.
void PrintTo(const CoverCompression& row, std::ostream* out)
{
    *out << row.name;
}

class TiffCoverCompression : public TiffFaxTest, public ::testing::WithParamInterface<CoverCompression> {};

}  // namespace

// A cover page with every compression the printer's settings can name, each read back with
// the pixels of the uncompressed page. JPEG cannot carry 1-bit rows (libtiff refuses them,
// and the cover once failed with no file): that page is written with the Group 4 fax code.
TEST_P(TiffCoverCompression, TheCoverIsMadeAndReadsBackAsDrawn)
{
    const CoverCompression& row = GetParam();
    const std::vector<std::string> texts = {
        "Wei Zhang", "Meeting room", "+86 10 8888 6666", "15 December 2026",
        "Na Li",     "Shanghai",     "Page 1 of 3",      "Please confirm by three o'clock today, thank you."};
    const std::string plain = m_work + "/plain.tif";
    // The reference cover is drawn uncompressed at the 1-bit depth from SetUp.
    CRasterprefs prefs(kPrinter);
    prefs.SetCompressionMethod(COMP_NONE);
    ASSERT_EQ(Cover(plain, texts), DOCRENDER_OK);

    prefs.SetColorDepth(static_cast<COLOR_DEPTH>(row.depth));
    prefs.SetCompressionMethod(static_cast<COMPRESSION>(row.method));
    // The printer must hold the row's value, 99 included, before the cover reads it.
    ASSERT_EQ(prefs.GetCompressionMethod(), row.method) << "the printer holds the compression of the row";
    const std::string out = m_work + "/" + row.name + ".tif";
    ASSERT_EQ(Cover(out, texts), DOCRENDER_OK);
    const std::string info = TiffInfo(out);
    EXPECT_NE(info.find(row.scheme), std::string::npos) << info;
    // Every row, JPEG with 24-bit depth included, must give 1-bit pages.
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 204, 196 pixels/inch"), std::string::npos) << info;
    EXPECT_EQ(m_agent.GetTiffPageCount(out.c_str()), 1);
    const Bitmap page = ReadPage(out, 0);
    ASSERT_EQ(page.length, 1800u);
    // Pixel for pixel the same as the uncompressed reference.
    EXPECT_EQ(page.black, ReadPage(plain, 0).black);
    EXPECT_TRUE(page.black[5][5]) << "the template's frame";
    EXPECT_GT(page.BlackIn(550, 434, 1708, 476), 50) << "text 1";
}

// The last argument names each instance by row.name; the names must be unique and valid test name
// characters.
INSTANTIATE_TEST_SUITE_P(
    EveryCompression, TiffCoverCompression,
    ::testing::Values(CoverCompression{"none", CD_1BIT, COMP_NONE, "Compression Scheme: None"},
                      CoverCompression{"g3", CD_1BIT, COMP_CCITT_G3_1D, "Compression Scheme: CCITT Group 3"},
                      CoverCompression{"g3_2d", CD_1BIT, COMP_CCITT_G3_2D, "Group 3 Options: 2-d encoding"},
                      CoverCompression{"g4", CD_1BIT, COMP_CCITT_G4, "Compression Scheme: CCITT Group 4"},
                      CoverCompression{"lzw", CD_1BIT, COMP_LZW, "Compression Scheme: LZW"},
                      CoverCompression{"jpeg", CD_24BIT_TRUECOLOR, COMP_JPEG, "Compression Scheme: CCITT Group 4"},
                      CoverCompression{"packbits", CD_1BIT, COMP_PACKBITS, "Compression Scheme: PackBits"},
                      CoverCompression{"deflate", CD_1BIT, COMP_FLATE, "Compression Scheme: AdobeDeflate"},
                      CoverCompression{"unknown", CD_1BIT, 99, "Compression Scheme: None"}),
    [](const ::testing::TestParamInfo<CoverCompression>& info) { return std::string(info.param.name); });
