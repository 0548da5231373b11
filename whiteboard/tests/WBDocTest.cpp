// The board document and its .qwb file: the exact bytes of a small board, reloading it,
// pictures carried inside, the refusals of the reader and safe saving.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Clock.h"
#include "platform/tests/TempDir.h"
#include "whiteboard/RectObj.h"
#include "whiteboard/RectfillObj.h"
#include "whiteboard/WBDoc.h"

namespace {

using Bytes = std::vector<BYTE>;
using qv::test::ReadFile;
using qv::test::TempDir;
using qv::test::WriteFile;

// Builds a CRectObj with the given id and box and returns it through the CDrawObj base, ready for
// AddObject.
std::unique_ptr<CDrawObj> Rect(LONG id, WBRect box)
{
    auto rect = std::make_unique<CRectObj>(id);
    rect->SetBox(box);
    return rect;
}

// Joins byte pieces in order, so an expected file can be written as a sequence of its fields.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Always uses the box {10, 20, 110, 70}, the same box the pages receive in
// TwoPageFileBytesAndReload, so these bytes match what SaveToFile writes for that object.
Bytes RectRecord(LONG id)
{
    Bytes r;
    Rect(id, {10, 20, 110, 70})->StoreRecord(r);
    return r;
}

// A 4 x 3 BMP header, enough for the size reader, and some pixel bytes.
std::string SmallBmp()
{
    // The BMP info header holds width at offset 18 and height at offset 22 as little-endian 32-bit
    // values; only the low byte is set here, giving 4 and 3.
    std::string b(60, '\0');
    b[0] = 'B';
    b[1] = 'M';
    b[18] = 4;
    b[22] = 3;
    return b;
}

// A BMP header of the given size.
std::string BmpOfSize(LONG w, LONG h)
{
    std::string b(60, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // All four bytes are written low byte first; for example, w = 1000 (0x3E8) puts E8 03 00 00 at
    // offsets 18 to 21.
    for (int i = 0; i < 4; ++i) {
        b[18 + i] = static_cast<char>((w >> (8 * i)) & 0xFF);
        b[22 + i] = static_cast<char>((h >> (8 * i)) & 0xFF);
    }
    return b;
}

class WBDocTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory with a "temp" subfolder set as the document's
    // temp folder; pictures extracted on load, and files that count as the board's own, live in
    // that folder.
    void SetUp() override
    {
        std::filesystem::create_directory(dir / "temp");
        doc.SetTempFolder(dir / "temp");
    }
    TempDir dir;
    CWBDoc doc;
};

TEST_F(WBDocTest, TwoPageFileBytesAndReload)
{
    ASSERT_EQ(doc.CreatePages(2, 0), 1);
    doc.AddObject(0, Rect(0x101, {10, 20, 110, 70}));
    doc.AddObject(1, Rect(0x102, {10, 20, 110, 70}));
    ASSERT_EQ(doc.SaveToFile(dir / "board.qwb"), 1);
    const std::string name = "CRectObj";
    // Read against the withName lambda and BoardWithPicture below: each page starts with a 2-byte
    // object count of 1; a new class is introduced by the tag 0xFFFF, schema 0 and the name length
    // 8, then "CRectObj"; the file ends with one 4-byte picture size per page, both 0 here.
    const Bytes expected = Cat({
        {'W', 'B', 'D', 'O', 'C', 2, 0, 0, 0},
        {1, 0, 0xFF, 0xFF, 0, 0, 8, 0},
        Bytes(name.begin(), name.end()),
        RectRecord(0x101),
        {1, 0, 0x01, 0x80},  // the class seen before: 0x8000 | its number 1
        RectRecord(0x102),
        {0, 0, 0, 0, 0, 0, 0, 0},
    });
    const std::string file = ReadFile(dir / "board.qwb");
    EXPECT_EQ(Bytes(file.begin(), file.end()), expected);
    // Saving records the path, and after a successful save no board.qwb.part file is left behind.
    EXPECT_EQ(doc.Path(), dir / "board.qwb");

    CWBDoc back;
    back.SetTempFolder(dir / "temp");
    ASSERT_EQ(back.LoadFromFile(dir / "board.qwb"), 1);
    ASSERT_EQ(back.GetPageCount(), 2);
    ASSERT_NE(back.FindObject(1, 0x102), nullptr);
    // The reloaded object keeps its points and exists only on page 1.
    EXPECT_EQ(back.FindObject(1, 0x102)->Points(), doc.FindObject(1, 0x102)->Points());
    EXPECT_EQ(back.FindObject(0, 0x102), nullptr);
    LONG w, h;
    back.GetPageSize(&w, &h);
    // With no pictures on the board, the page width is the default.
    EXPECT_EQ(w, CWBDoc::kDefaultWidth);
    EXPECT_FALSE(std::filesystem::exists(dir / "board.qwb.part"));
}

TEST_F(WBDocTest, PicturesTravelInsideTheFile)
{
    WriteFile(dir / "page0.bmp", SmallBmp());
    WriteFile(dir / "page1.bmp", SmallBmp() + "more");
    const std::string p0 = dir / "page0.bmp", p1 = dir / "page1.bmp", gone = dir / "gone.bmp";
    const char* argv[] = {p0.c_str(), p1.c_str(), gone.c_str()};
    // The third path does not exist, yet CreateFromFiles still succeeds, makes three pages and
    // counts all three as picture pages; the page size is the 4 x 3 read from the headers.
    ASSERT_EQ(doc.CreateFromFiles(3, argv), 1);
    EXPECT_EQ(doc.CountPicturePages(), 3);
    LONG w, h;
    doc.GetPageSize(&w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // A CRectfillObj with no box set is still saved and reloaded, which the single object on page
    // 2 confirms below.
    doc.AddObject(2, std::make_unique<CRectfillObj>(5));  // an object without geometry
    ASSERT_EQ(doc.SaveToFile(dir / "pics.qwb"), 1);

    CWBDoc back;
    back.SetTempFolder(dir / "temp");
    ASSERT_EQ(back.LoadFromFile(dir / "pics.qwb"), 1);
    ASSERT_EQ(back.GetPageCount(), 3);
    // Loading writes each picture's bytes to a new file under the temp folder; a page saved with
    // picture size 0 comes back with an empty path.
    EXPECT_EQ(ReadFile(back.GetPage(0)->PicturePath()), SmallBmp());
    EXPECT_EQ(ReadFile(back.GetPage(1)->PicturePath()), SmallBmp() + "more");
    EXPECT_EQ(back.GetPage(1)->PicturePath().rfind(dir / "temp/", 0), 0u);
    EXPECT_TRUE(back.GetPage(2)->PicturePath().empty()) << "a missing picture is saved with size 0";
    EXPECT_EQ(back.GetPage(2)->Objects().size(), 1u);
    back.GetPageSize(&w, &h);
    EXPECT_EQ(w, 4);
    const std::string loadedPicture = back.GetPage(0)->PicturePath();
    // Clear deletes the files the loaded board extracted.
    back.Clear();
    EXPECT_FALSE(std::filesystem::exists(loadedPicture)) << "the board's own copies go with it";
}

TEST_F(WBDocTest, TemporaryFlagIsAPrefixTest)
{
    WriteFile(dir / "temp/own.bmp", SmallBmp());
    WriteFile(dir / "mine.bmp", SmallBmp());
    const std::string own = dir / "temp/own.bmp";
    const std::string mine = dir / "mine.bmp";
    const char* a[] = {own.c_str()};
    ASSERT_EQ(doc.CreateFromFiles(1, a), 1);
    // IsTemporary holds when the picture path starts with the temp folder, and Clear then deletes
    // that file; a picture outside the temp folder is kept after Clear.
    EXPECT_TRUE(doc.IsTemporary());
    doc.Clear();
    EXPECT_FALSE(std::filesystem::exists(own));

    const char* b[] = {mine.c_str()};
    ASSERT_EQ(doc.CreateFromFiles(1, b), 1);
    EXPECT_FALSE(doc.IsTemporary());
    doc.Clear();
    EXPECT_TRUE(std::filesystem::exists(mine)) << "the user's picture stays";

    // A path that only contains the temp folder somewhere inside is not ours.
    std::filesystem::create_directories(dir / "x" + (dir / "temp").substr(1));
    // This is dir/x followed by the temp folder's full path without its leading '/', so the temp
    // folder path appears in the middle of the string; a prefix check must reject it.
    const std::string inside = dir / "x" + (dir / "temp/p.bmp").substr(1);
    WriteFile(inside, SmallBmp());
    const char* c[] = {inside.c_str()};
    ASSERT_EQ(doc.CreateFromFiles(1, c), 1);
    EXPECT_FALSE(doc.IsTemporary());
}

TEST_F(WBDocTest, EmptyDocumentSavesSoItLoads)
{
    ASSERT_EQ(doc.SaveToFile(dir / "empty.qwb"), 1);
    // An empty document is written as the magic and a 4-byte page count of 0 and nothing else; it
    // loads back with 0 pages, and saving to an empty path returns 0.
    EXPECT_EQ(ReadFile(dir / "empty.qwb"), std::string("WBDOC\0\0\0\0", 9));
    CWBDoc back;
    EXPECT_EQ(back.LoadFromFile(dir / "empty.qwb"), 1);
    EXPECT_EQ(back.GetPageCount(), 0);
    EXPECT_EQ(doc.SaveToFile(""), 0);
}

TEST_F(WBDocTest, SaveFailsWhenAPictureDoesNotYieldItsSize)
{
    WriteFile(dir / "old.qwb", "previous");
    ASSERT_EQ(doc.CreatePages(1, 0), 1);
    doc.GetPage(0)->SetPicturePath("/proc/self/status");  // size 0, yet it reads bytes
    // A failed save returns 0, leaves the earlier file's contents as they were and leaves no .part
    // file.
    EXPECT_EQ(doc.SaveToFile(dir / "old.qwb"), 0);
    EXPECT_EQ(ReadFile(dir / "old.qwb"), "previous") << "the old file is untouched";
    EXPECT_FALSE(std::filesystem::exists(dir / "old.qwb.part"));
}

TEST_F(WBDocTest, ReaderRefusals)
{
    const std::string name = "CRectObj";
    // Magic, a 4-byte page count of 1, then the 2-byte object count of 1 for page 0.
    const Bytes head = {'W', 'B', 'D', 'O', 'C', 1, 0, 0, 0, 1, 0};
    Bytes rectAsFill = RectRecord(1);
    rectAsFill[0] = 4;  // a filled-rectangle record under the CRectObj tag
    auto withName = [&](const std::string& n, WORD schema) {
        // A new-class tag: 0xFFFF, then a 2-byte schema, a 2-byte name length and the name bytes.
        Bytes b = {0xFF, 0xFF, static_cast<BYTE>(schema), 0, static_cast<BYTE>(n.size()), 0};
        b.insert(b.end(), n.begin(), n.end());
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        int result;
    } cases[] = {
        {"good", Cat({head, withName(name, 0), RectRecord(1), {0, 0, 0, 0}}), 1},
        {"wrong magic", Cat({{'W', 'B', 'D', 'O', 'X', 0, 0, 0, 0}}), 0},
        {"negative page count", {'W', 'B', 'D', 'O', 'C', 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"page count beyond the file", {'W', 'B', 'D', 'O', 'C', 0xFF, 0xFF, 0xFF, 0x7F}, 0},
        {"unknown class", Cat({head, withName("CObject", 0), RectRecord(1)}), 0},
        {"name of 64 characters", Cat({head, withName(std::string(64, 'C'), 0), RectRecord(1)}), 0},
        {"schema 1", Cat({head, withName(name, 1), RectRecord(1)}), 0},
        {"class not seen", Cat({head, {0x01, 0x80}, RectRecord(1)}), 0},
        {"object reference", Cat({head, {0x02, 0x00}, RectRecord(1)}), 0},
        {"type disagrees with the class", Cat({head, withName(name, 0), rectAsFill}), 0},
        {"truncated record", Cat({head, withName(name, 0), {3, 1, 0}}), 0},
        {"missing pictures still load", Cat({head, withName(name, 0), RectRecord(1)}), 1},
        {"picture longer than the file", Cat({head, withName(name, 0), RectRecord(1), {9, 0, 0, 0, 1}}), 1},
    };
    // Each case loads into a new document; 1 means accepted, 0 refused. The rows show that a class
    // reference (0x8001) before any class was defined is refused, a 64-character name is refused,
    // a tag without the high bit is refused, while a file that stops before the picture sizes, or
    // declares 9 picture bytes with only 1 present, still loads.
    for (const auto& c : cases) {
        CWBDoc d;
        d.SetTempFolder(dir / "temp");
        EXPECT_EQ(d.LoadFromBytes(c.file.data(), c.file.size()), c.result) << c.name;
    }
}

// A board of `pages` empty pages whose page `at` carries the picture bytes `picture`.
Bytes BoardWithPicture(int pages, int at, const std::string& picture)
{
    // The page count uses only its low byte and each picture size uses only its two low bytes, so
    // this helper is limited to fewer than 256 pages and pictures under 65536 bytes. All 2-byte
    // zero object counts come first, then one 4-byte size per page, with the picture bytes right
    // after the size of page `at`.
    Bytes b = {'W', 'B', 'D', 'O', 'C', static_cast<BYTE>(pages), 0, 0, 0};
    for (int i = 0; i < pages; ++i)
        b.insert(b.end(), {0, 0});
    for (int i = 0; i < pages; ++i) {
        const std::size_t s = i == at ? picture.size() : 0;
        b.insert(b.end(), {static_cast<BYTE>(s), static_cast<BYTE>(s >> 8), 0, 0});
        if (i == at)
            b.insert(b.end(), picture.begin(), picture.end());
    }
    return b;
}

TEST_F(WBDocTest, BoardsLoadedAtOneTickKeepTheirOwnPictures)
{
    qv::ManualClock clock(1);
    struct Installed {
        explicit Installed(qv::IClock* c) { qv::SetDefaultClock(c); }
        ~Installed() { qv::SetDefaultClock(nullptr); }
    } installed(&clock);
    struct Load {
        std::uint32_t tick;
        int pages, at;
    };
    // Two boards in the same millisecond; tick 12 page 3 against tick 1 page 23.
    const std::pair<Load, Load> cases[] = {{{1, 1, 0}, {1, 1, 0}}, {{12, 4, 3}, {1, 24, 23}}};
    // The first pair repeats the same tick and page for both loads. In every pair the two boards
    // must get distinct picture paths, and clearing the second board must not delete the first
    // board's file.
    for (const auto& [a, b] : cases) {
        CWBDoc first, second;
        first.SetTempFolder(dir / "temp");
        second.SetTempFolder(dir / "temp");
        const Bytes one = BoardWithPicture(a.pages, a.at, SmallBmp() + "first");
        const Bytes two = BoardWithPicture(b.pages, b.at, SmallBmp() + "second");
        clock.SetTick(a.tick);
        ASSERT_EQ(first.LoadFromBytes(one.data(), one.size()), 1);
        clock.SetTick(b.tick);
        ASSERT_EQ(second.LoadFromBytes(two.data(), two.size()), 1);
        const std::string mine = first.GetPage(a.at)->PicturePath();
        const std::string theirs = second.GetPage(b.at)->PicturePath();
        EXPECT_NE(mine, theirs);
        EXPECT_EQ(mine.rfind(dir / "temp/", 0), 0u);
        EXPECT_EQ(ReadFile(theirs), SmallBmp() + "second");
        second.Clear();
        EXPECT_FALSE(std::filesystem::exists(theirs));
        EXPECT_EQ(ReadFile(mine), SmallBmp() + "first") << "tick " << a.tick << " page " << a.at;
        first.Clear();
        EXPECT_FALSE(std::filesystem::exists(mine));
    }
}

TEST_F(WBDocTest, NamedBlankPagesAndHelpers)
{
    ASSERT_EQ(doc.CreatePages(3, 2), 1);
    std::vector<std::string> paths;
    EXPECT_EQ(doc.GetPicturePaths(&paths, 10), 3);
    EXPECT_EQ(paths[0].rfind(doc.TempFolder(), 0), 0u);
    EXPECT_FALSE(paths[1].empty());
    EXPECT_TRUE(paths[2].empty());
    EXPECT_EQ(doc.CountPicturePages(), 2);
    // Page 5 does not exist, so the object is dropped without error; RemoveObject returns the
    // object once and null on the second try.
    doc.AddObject(5, Rect(1, {}));  // outside: ignored
    doc.AddObject(1, Rect(7, {0, 0, 1, 1}));
    EXPECT_NE(doc.RemoveObject(1, 7), nullptr);
    EXPECT_EQ(doc.RemoveObject(1, 7), nullptr);
    // The extension is returned in lower case, and a dot in a directory name is not taken as the
    // extension.
    EXPECT_EQ(CWBDoc::GetFileExtension("/a.b/Board.QWB"), "qwb");
    EXPECT_EQ(CWBDoc::GetFileExtension("/a.b/board"), "");
    EXPECT_EQ(CWBDoc::GetFileTitle("/a/board.qwb"), "board");
    EXPECT_NE(CWBDoc::NewObjectId(), CWBDoc::NewObjectId());
}

}  // namespace

namespace {

// Restores the default loader and resolution after a test changed them.
struct PictureLoaderReset {
    // Both settings are static on CWBDoc, so this destructor restores the default reader and 96 x
    // 96 dpi even if an assertion fails, which keeps later tests unaffected.
    ~PictureLoaderReset()
    {
        CWBDoc::SetPictureSizeReader(nullptr);
        CWBDoc::SetScreenDpi(96, 96);
    }
};

}  // namespace

TEST_F(WBDocTest, PictureSizeIsTheLoadersHimetricAtTheScreenResolution)
{
    PictureLoaderReset reset;
    struct Case {
        LONG himW, himH;  // what the loader reports, 0.01 mm
        int dpiX, dpiY;
        LONG w, h;
    } cases[] = {
        {26458, 18521, 96, 96, 1000, 700},
        {26458, 18521, 120, 120, 1250, 875},  // 1250.48 and 875.5 round down
        {21000, 29700, 96, 96, 794, 1123},    // an A4 vector page
        {2540, 2540, 144, 72, 144, 72},       // each axis its own resolution
        {13, 14, 96, 96, 0, 1},               // (96 x 13 + 1270) / 2540 = 0, x 14 gives 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.himW << "x" << c.himH << " at " << c.dpiX << "x" << c.dpiY);
        // The reader is replaced for every CWBDoc and reports fixed HIMETRIC values, so only the
        // conversion to pixels is exercised.
        CWBDoc::SetPictureSizeReader([&c](const std::string&, LONG* w, LONG* h) {
            *w = c.himW;
            *h = c.himH;
            return true;
        });
        CWBDoc::SetScreenDpi(c.dpiX, c.dpiY);
        LONG w = -1, h = -1;
        ASSERT_TRUE(CWBDoc::GetPictureSize("any.png", &w, &h));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    // When the reader fails, GetPictureSize returns false.
    CWBDoc::SetPictureSizeReader([](const std::string&, LONG*, LONG*) { return false; });
    LONG w = 0, h = 0;
    EXPECT_FALSE(CWBDoc::GetPictureSize("any.png", &w, &h));
}

TEST_F(WBDocTest, BitmapPicturesKeepTheirPixelSizeAtAnyResolution)
{
    PictureLoaderReset reset;
    WriteFile(dir / "p.bmp", BmpOfSize(1000, 700));
    // Sizes read from a BMP header are pixels and are returned unchanged at every resolution.
    for (int dpi : {96, 120, 144, 72}) {
        CWBDoc::SetScreenDpi(dpi, dpi);
        LONG w = 0, h = 0;
        ASSERT_TRUE(CWBDoc::GetPictureSize(dir / "p.bmp", &w, &h)) << dpi;
        EXPECT_EQ(w, 1000) << dpi;
        EXPECT_EQ(h, 700) << dpi;
    }
    // A page made from the picture takes that size.
    CWBDoc::SetScreenDpi(120, 120);
    const std::string path = dir / "p.bmp";
    const char* argv[] = {path.c_str()};
    // Even at 120 dpi, a page made from this BMP measures 1000 x 700.
    ASSERT_EQ(doc.CreateFromFiles(1, argv), 1);
    LONG w = 0, h = 0;
    doc.GetPageSize(&w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 700);
}
