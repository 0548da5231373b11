// The printer settings block byte by byte: where each setter writes, the marker search,
// the depth/compression fix-ups, the resolution pairs, the 260-unit texts, the fallbacks
// of a missing printer and the header/footer records in the key store.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/LittleEndian.h"
#include "platform/Paths.h"
#include "printprefs/Rasterprefs.h"
#include "printprefs/VirtualPrinter.h"
#include "printprefs/tests/PrinterFixture.h"

using namespace qv::printer;

namespace {

// SetUp installs this printer, and every test reads and writes its settings file through m_prefs.
constexpr const char* kPrinter = "Oblimar Printer";

// Reads the block as unsigned little-endian 32 bits at a byte offset, with no bounds check, so at
// + 4 must lie within b.
std::uint32_t At32(const std::string& b, std::size_t at)
{
    return qv::GetLe32(reinterpret_cast<const std::uint8_t*>(b.data()) + at);
}
// The int16_t cast sign-extends, so the bytes FB FF read as -5 and not 65531; signed values such
// as the dither selection can then be compared directly.
int At16(const std::string& b, std::size_t at)
{
    return static_cast<std::int16_t>(qv::GetLe16(reinterpret_cast<const std::uint8_t*>(b.data()) + at));
}

class RasterprefsTest : public PrinterFolders {
protected:
    void SetUp() override
    {
        PrinterFolders::SetUp();
        ASSERT_TRUE(Install(kPrinter));
    }
    std::string Block() const { return PrinterFolders::Block(kPrinter); }
    // m_prefs is built with the fixture, before SetUp installs the printer. The tests rely on each
    // getter and setter reading the file afresh, for example after Store replaces it.
    CRasterprefs m_prefs{kPrinter};
};

}  // namespace

// dmDriverExtra counts every byte after the 156 public ones, so for a block of kSettingsSize bytes
// it holds kSettingsSize - 156.
TEST_F(RasterprefsTest, TheDriverBlockHasItsMarkerAndFieldsAtTheirOffsets)
{
    const std::string b = Block();
    ASSERT_EQ(b.size(), kSettingsSize);
    EXPECT_EQ(FindPrivateBlock(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), 220);
    EXPECT_EQ(b.substr(220, 3), "\x77\x77\x77");
    EXPECT_EQ(qv::GetLe16(reinterpret_cast<const std::uint8_t*>(b.data()) + kDmDriverExtra), kSettingsSize - 156);
    EXPECT_EQ(m_prefs.GetCurImageFileFormat(), IMGFMT_JPEG);
    EXPECT_EQ(m_prefs.GetColorDepth(), CD_24BIT_TRUECOLOR);
    EXPECT_EQ(m_prefs.GetResolution(), RES_150);
    EXPECT_EQ(m_prefs.GetJPEGQuality(), 90);
}

// The rows run one after another on the same block, and each offset counts from the marker, so
// kBlockStart + offset is the byte in the file.
TEST_F(RasterprefsTest, EachSetterWritesItsFieldAndNoOtherByte)
{
    struct Row {
        const char* name;
        std::function<void(CRasterprefs&)> set;
        std::size_t offset;  // from the marker
        std::size_t width;
        std::uint32_t value;
    };
    const Row rows[] = {
        {"image format", [](CRasterprefs& p) { p.SetCurImageFileFormat(static_cast<IMAGE_FORMAT>(7)); }, 4, 4, 7},
        {"fill order", [](CRasterprefs& p) { p.SetFillOrder(static_cast<FILL_ORDER>(2)); }, 16, 4, 2},
        {"jpeg quality", [](CRasterprefs& p) { p.SetJPEGQuality(33); }, 24, 4, 33},
        {"page mode", [](CRasterprefs& p) { p.SetPageMode(static_cast<PAGE_MODE>(5)); }, 28, 4, 5},
        {"threshold", [](CRasterprefs& p) { p.SetDitherColorThreshold(static_cast<DITHER_COLOR_THRESHOLD>(9)); }, 40, 4,
         9},
        {"max pages", [](CRasterprefs& p) { p.SetPrintMaxPage(12); }, 44, 4, 12},
        {"save mode", [](CRasterprefs& p) { p.SetSaveMode(static_cast<SAVE_MODE>(3)); }, 48, 4, 3},
        {"overwrite", [](CRasterprefs& p) { p.SetOverwriteExistingFile(true); }, 1613, 1, 1},
        {"auto open", [](CRasterprefs& p) { p.SetAutoOpenMode(true); }, 1614, 1, 1},
        {"run notify", [](CRasterprefs& p) { p.SetRunNotifyPrograme(true); }, 1615, 1, 1},
    };
    for (const Row& row : rows) {
        // before is taken again for each row, so only the bytes of the current setter are checked,
        // not those of earlier rows.
        const std::string before = Block();
        row.set(m_prefs);
        const std::string after = Block();
        ASSERT_EQ(after.size(), before.size()) << row.name;
        const std::size_t at = kBlockStart + row.offset;
        // A 1-byte field goes through unsigned char so values of 0x80 and above are not
        // sign-extended.
        const std::uint32_t got = row.width == 4 ? At32(after, at) : static_cast<unsigned char>(after[at]);
        EXPECT_EQ(got, row.value) << row.name;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (i >= at && i < at + row.width)
                continue;
            ASSERT_EQ(after[i], before[i]) << row.name << " changed byte " << i;
        }
    }
    // Reading back the values left by the rows shows that the getters use the same offsets as the
    // setters.
    EXPECT_EQ(m_prefs.GetFillOrder(), 2);
    EXPECT_EQ(m_prefs.GetPageMode(), 5);
    EXPECT_EQ(m_prefs.GetPrintMaxPage(), 12);
    EXPECT_TRUE(m_prefs.GetOverwriteExistingFile());
    EXPECT_TRUE(m_prefs.GetAutoOpenMode());
    EXPECT_TRUE(m_prefs.GetRunNotifyPrograme());
}

// A match needs the marker inside the extra bytes, an extra count cut to the file's length, and
// room for all kBlockSize bytes. The two rows at 220 show that kSettingsSize is exactly 220 +
// kBlockSize: the full file matches and one byte less does not. Markers at 156, 214 and 216 are
// refused, while 217 is accepted.
TEST_F(RasterprefsTest, TheMarkerIsFoundWhereverTheDriverPutItInsideItsExtraBytes)
{
    struct Row {
        const char* name;
        std::size_t markerAt;  // from the start of the whole block; 0: none
        std::size_t extra;     // dmDriverExtra
        std::size_t size;      // bytes in the file
        long expect;
    };
    const Row rows[] = {
        {"right behind the driver's fixed bytes", 217, kBlockSize + 61, 217 + kBlockSize, 217},
        {"our place", 220, kSettingsSize - 156, kSettingsSize, 220},
        // A block over the colour-mode and dither bytes would lose its marker to the next
        // colour-depth or dither setting.
        {"right after the public fields", 156, kBlockSize + 64, 156 + kBlockSize + 64, -1},
        {"on the colour-mode byte", 214, kSettingsSize - 156, kSettingsSize, -1},
        {"on the dither byte", 216, kSettingsSize - 156, kSettingsSize, -1},
        {"no marker", 0, kSettingsSize - 156, kSettingsSize, -1},
        {"outside dmDriverExtra", 220, 60, kSettingsSize, -1},
        {"extra longer than the file", 220, 0xFFFF, kSettingsSize, 220},
        {"block would run past the end", 220, kSettingsSize - 156, kSettingsSize - 1, -1},
        {"public fields only", 0, 0, 156, -1},
    };
    for (const Row& row : rows) {
        // Zero-filled, so the only marker bytes are the ones the row places.
        std::string b(row.size, '\0');
        // dmDriverExtra is 16 bits, so 0xFFFF is the largest count a driver can claim.
        qv::PutLe16(reinterpret_cast<std::uint8_t*>(b.data()) + kDmDriverExtra, static_cast<std::uint16_t>(row.extra));
        // A markerAt of 0 means the row places no marker.
        if (row.markerAt)
            b.replace(row.markerAt, 3, "\x77\x77\x77");
        EXPECT_EQ(FindPrivateBlock(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), row.expect) << row.name;
    }
    // Two marker bytes at the very end of the extra bytes are not a marker; the search
    // looks no further than two bytes before the end.
    std::string b(400, '\0');
    // 156 + 244 = 400, so the extra bytes end exactly at the last byte of the string.
    qv::PutLe16(reinterpret_cast<std::uint8_t*>(b.data()) + kDmDriverExtra, 244);
    b[398] = b[399] = 0x77;
    EXPECT_EQ(FindPrivateBlock(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), -1);
    // A length of 100 ends inside the 156 public bytes, so there are no extra bytes to search.
    EXPECT_EQ(FindPrivateBlock(reinterpret_cast<const std::uint8_t*>(b.data()), 100), -1);
}

TEST_F(RasterprefsTest, MarkerBytesOverTheDitherByteDoNotTakeTheBlockAway)
{
    // Marker bytes from the colour-mode byte on, the driver's block at its place behind them:
    // the dither and colour-depth settings must not trample the block that is found.
    std::string b = Block();
    // These three marker bytes start at the colour-mode byte, ahead of the real block at
    // kBlockStart.
    b.replace(kColorModeByte, 3, "\x77\x77\x77");
    ASSERT_TRUE(Store(kPrinter, b));
    m_prefs.SetPrinterDither(static_cast<DITHER_TYPE>(3));
    m_prefs.SetColorDepth(CD_1BIT);
    m_prefs.SetJPEGQuality(40);
    b = Block();
    // The real marker is still intact, and the depth landed in the real block, not in the bytes
    // over the colour-mode byte.
    EXPECT_EQ(b.substr(kBlockStart, 3), "\x77\x77\x77");
    EXPECT_EQ(At32(b, kBlockStart + kBlockColorDepth), static_cast<std::uint32_t>(CD_1BIT));
    EXPECT_EQ(m_prefs.GetColorDepth(), CD_1BIT);
    EXPECT_EQ(m_prefs.GetPrinterDither(), 3);
    EXPECT_EQ(m_prefs.GetJPEGQuality(), 40);
}

// When a depth and a compression don't go together, the compression is replaced: by CCITT G3 1D
// for 1 bit and by LZW for the other depths. A method outside the table is stored unchanged.
TEST_F(RasterprefsTest, ColourDepthAndCompressionKeepEachOtherValid)
{
    struct Row {
        const char* name;
        COLOR_DEPTH depth;
        COMPRESSION before;
        bool setDepthLast;
        COMPRESSION after;
    };
    const Row rows[] = {
        {"1 bit drops JPEG", CD_1BIT, COMP_JPEG, true, COMP_CCITT_G3_1D},
        {"1 bit keeps LZW", CD_1BIT, COMP_LZW, true, COMP_LZW},
        {"1 bit keeps G4", CD_1BIT, COMP_CCITT_G4, true, COMP_CCITT_G4},
        {"24 bit drops G4", CD_24BIT_TRUECOLOR, COMP_CCITT_G4, true, COMP_LZW},
        {"24 bit keeps JPEG", CD_24BIT_TRUECOLOR, COMP_JPEG, true, COMP_JPEG},
        {"16 colours drop JPEG", CD_4BIT_16COLOR, COMP_JPEG, true, COMP_LZW},
        {"256 grey refuses G3 2D", CD_8BIT_256GRAY, COMP_CCITT_G3_2D, false, COMP_LZW},
        {"1 bit refuses JPEG", CD_1BIT, COMP_JPEG, false, COMP_CCITT_G3_1D},
        {"256 colours take PackBits", CD_8BIT_256COLOR, COMP_PACKBITS, false, COMP_PACKBITS},
        {"a method outside the table is stored", CD_1BIT, static_cast<COMPRESSION>(42), false,
         static_cast<COMPRESSION>(42)},
    };
    for (const Row& row : rows) {
        if (row.setDepthLast) {
            // The compression as the driver left it, then the new depth.
            std::string b = Block();
            // The compression is written straight into the block, bypassing the setter, so an
            // invalid pair can sit on disk before SetColorDepth runs.
            qv::PutLe32(reinterpret_cast<std::uint8_t*>(b.data()) + kBlockStart + kBlockCompression,
                        static_cast<std::uint32_t>(row.before));
            ASSERT_TRUE(Store(kPrinter, b));
            m_prefs.SetColorDepth(row.depth);
        } else {
            m_prefs.SetColorDepth(row.depth);
            m_prefs.SetCompressionMethod(row.before);
        }
        EXPECT_EQ(m_prefs.GetCompressionMethod(), row.after) << row.name;
        // Both the getter and the stored bytes are checked, so a fix-up that is only returned but
        // not written would fail.
        EXPECT_EQ(At32(Block(), kBlockStart + kBlockCompression), static_cast<std::uint32_t>(row.after)) << row.name;
    }
}

TEST_F(RasterprefsTest, SetColorDepthWritesDmColorTheModeByteAndOnlyDmColorInDmFields)
{
    // Both arrays are indexed by the depth value: dmColor is 1 for 1 bit and 2 for the rest, and
    // the mode byte follows its own pattern.
    const int expectColor[6] = {1, 2, 2, 2, 2, 2};
    const int expectMode[6] = {0, 1, 3, 2, 3, 3};
    for (int d = CD_1BIT; d <= CD_24BIT_TRUECOLOR; ++d) {
        m_prefs.SetColorDepth(static_cast<COLOR_DEPTH>(d));
        const std::string b = Block();
        // The mask equals DM_COLOR exactly, so SetColorDepth replaces dmFields and does not add to
        // it.
        EXPECT_EQ(At32(b, kDmFields), DM_COLOR) << d;
        EXPECT_EQ(At16(b, kDmColor), expectColor[d]) << d;
        EXPECT_EQ(b[kColorModeByte], expectMode[d]) << d;
        EXPECT_EQ(At32(b, kBlockStart + kBlockColorDepth), static_cast<std::uint32_t>(d));
    }
    // A depth outside the table is stored and changes nothing else.
    const std::string before = Block();
    // Depth 9 is outside the table: it is stored raw, and the mode byte and compression are left
    // as they were.
    m_prefs.SetColorDepth(static_cast<COLOR_DEPTH>(9));
    const std::string after = Block();
    EXPECT_EQ(At32(after, kBlockStart + kBlockColorDepth), 9u);
    EXPECT_EQ(after[kColorModeByte], before[kColorModeByte]);
    EXPECT_EQ(At32(after, kBlockStart + kBlockCompression), At32(before, kBlockStart + kBlockCompression));
}

TEST_F(RasterprefsTest, ResolutionsGoOutAsPairsAndComeBackFromTheVerticalValue)
{
    // Entry 1 is the only non-square pair, 200 across by 100 down; every other entry uses the same
    // value both ways.
    const int across[11] = {200, 200, 1200, 600, 300, 150, 120, 100, 75, 60, 50};
    const int down[11] = {200, 100, 1200, 600, 300, 150, 120, 100, 75, 60, 50};
    for (int r = RES_200; r <= RES_50; ++r) {
        m_prefs.SetResolution(static_cast<RESOLUTION>(r));
        const std::string b = Block();
        EXPECT_EQ(At16(b, kDmPrintQuality), across[r]) << r;
        EXPECT_EQ(At16(b, kDmYResolution), down[r]) << r;
        EXPECT_EQ(At32(b, kDmFields) & (DM_PRINTQUALITY | DM_YRESOLUTION), DM_PRINTQUALITY | DM_YRESOLUTION);
        EXPECT_EQ(m_prefs.GetResolution(), r);
    }
    // Raw blocks a driver may hold: 100 down and 100 across, and a value outside the table.
    std::string b = Block();
    qv::PutLe16(reinterpret_cast<std::uint8_t*>(b.data()) + kDmYResolution, 100);
    qv::PutLe16(reinterpret_cast<std::uint8_t*>(b.data()) + kDmPrintQuality, 100);
    ASSERT_TRUE(Store(kPrinter, b));
    EXPECT_EQ(m_prefs.GetResolution(), RES_100);
    qv::PutLe16(reinterpret_cast<std::uint8_t*>(b.data()) + kDmYResolution, 96);
    ASSERT_TRUE(Store(kPrinter, b));
    // 96 down belongs to no pair, so the getter returns -1.
    EXPECT_EQ(m_prefs.GetResolution(), -1);
    // Out of the table: the flags are set, the values stay.
    qv::PutLe32(reinterpret_cast<std::uint8_t*>(b.data()) + kDmFields, 0);
    ASSERT_TRUE(Store(kPrinter, b));
    m_prefs.SetResolution(static_cast<RESOLUTION>(11));
    EXPECT_EQ(At32(Block(), kDmFields), DM_PRINTQUALITY | DM_YRESOLUTION);
    EXPECT_EQ(At16(Block(), kDmYResolution), 96);
}

TEST_F(RasterprefsTest, TextsAreUtf16AndOnlyStoredWhenTheyFitIn260Units)
{
    struct Field {
        const char* name;
        std::size_t offset;
        void (CRasterprefs::*set)(const char*);
        const char* (CRasterprefs::*get)();
    };
    const Field fields[] = {
        {"folder", kBlockImageFolder, &CRasterprefs::SetImageFilePath, &CRasterprefs::GetImageFilePath},
        {"name", kBlockImageName, &CRasterprefs::SetImageFileName, &CRasterprefs::GetImageFileName},
        {"notify", kBlockNotifyPath, &CRasterprefs::SetNotifyAppPath, &CRasterprefs::GetNotifyAppPath},
    };
    for (const Field& f : fields) {
        (m_prefs.*f.set)("/tmp/页面");
        std::string b = Block();
        const std::size_t at = kBlockStart + f.offset;
        // Only the first 14 bytes are compared: seven 2-byte little-endian units, where ASCII
        // characters carry a zero high byte. The terminator that follows is not part of the check.
        EXPECT_EQ(b.substr(at, 14), std::string("/\0t\0m\0p\0/\0\x75\x98\x62\x97\0\0", 14)) << f.name;
        EXPECT_STREQ((m_prefs.*f.get)(), "/tmp/页面");
        // 259 units plus the terminator fill all 260.
        const std::string fits(259, 'a');
        (m_prefs.*f.set)(fits.c_str());
        EXPECT_EQ((m_prefs.*f.get)(), fits) << f.name;
        // 260 characters leave no room for the terminator; 259 CJK characters fit (one
        // unit each) though their UTF-8 text (777 bytes) does not fit the getter's buffer.
        (m_prefs.*f.set)(std::string(260, 'b').c_str());
        // The 260-unit text was refused, so the 259 'a' text is still stored.
        EXPECT_EQ((m_prefs.*f.get)(), fits) << f.name;
        std::string cjk;
        for (int i = 0; i < 259; ++i)
            cjk += "页";
        (m_prefs.*f.set)(cjk.c_str());
        b = Block();
        // The 259th CJK unit sits at unit 258, and unit 259 holds the zero terminator.
        EXPECT_EQ(static_cast<unsigned char>(b[at + 2 * 258]), 0x75) << f.name;
        EXPECT_EQ(b[at + 2 * 259], 0);
        EXPECT_EQ((m_prefs.*f.get)(), fits) << "the buffer keeps its previous text";
    }
}

TEST_F(RasterprefsTest, DitherAndPaperSize)
{
    // The negative value shows that the selection is kept as a signed byte in the public fields
    // and as a 32-bit value in the block.
    m_prefs.SetPrinterDither(static_cast<DITHER_TYPE>(-5));
    std::string b = Block();
    EXPECT_EQ(b[kDitherByte], -5);
    EXPECT_EQ(b[kBlockStart + kBlockDitherOn], 1);
    EXPECT_EQ(At32(b, kBlockStart + kBlockDither), static_cast<std::uint32_t>(-5));
    EXPECT_EQ(m_prefs.GetPrinterDither(), -5);
    m_prefs.SetPrinterDither(DITHER_OFF);
    b = Block();
    // DITHER_OFF clears only the block's on-flag. The getter then reports DITHER_OFF while the old
    // selection stays in the dither byte.
    EXPECT_EQ(b[kDitherByte], -5) << "turning dithering off keeps the selection";
    EXPECT_EQ(b[kBlockStart + kBlockDitherOn], 0);
    EXPECT_EQ(m_prefs.GetPrinterDither(), DITHER_OFF);

    // The height is taken first to show that setting the width does not touch the length.
    const int height = m_prefs.GetPageHeight();
    m_prefs.SetPageWidth(2100);
    b = Block();
    EXPECT_EQ(At16(b, kDmPaperWidth), 2100);
    // A new width also sets paper size 256 and the custom form name, and adds four flags to those
    // already set.
    EXPECT_EQ(At16(b, kDmPaperSize), 256);
    EXPECT_STREQ(b.c_str() + kDmFormName, "Trenvio Custom Size");
    EXPECT_EQ(m_prefs.GetPageHeight(), height);
    const std::uint32_t paper = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
    EXPECT_EQ(At32(b, kDmFields) & paper, paper);
    m_prefs.SetPageHeight(1480);
    EXPECT_EQ(m_prefs.GetPageHeight(), 1480);
    EXPECT_EQ(m_prefs.GetPageWidth(), 2100);

    m_prefs.SetPageOrientation(static_cast<ORIENTATION>(2));
    b = Block();
    // Equality, not a masked test: the paper flags set above are gone, so the orientation setter
    // replaces the whole mask.
    EXPECT_EQ(At32(b, kDmFields), DM_ORIENTATION);
    EXPECT_EQ(m_prefs.GetPageOrientation(), 2);
}

TEST_F(RasterprefsTest, AMissingPrinterOrBlockGivesTheFallbacksAndWritesNothing)
{
    CRasterprefs none("No Such Printer");
    none.SetJPEGQuality(10);
    none.SetColorDepth(CD_1BIT);
    none.SetPageWidth(10);
    // None of the three setters creates a settings file for a printer that does not exist.
    EXPECT_FALSE(qv::FileExists(SettingsPath("No Such Printer")));
    // Without a block, the threshold falls back to 2 and the numeric getters fall back to 0.
    EXPECT_EQ(none.GetDitherColorThreshold(), 2);
    EXPECT_EQ(none.GetJPEGQuality(), 0);
    EXPECT_EQ(none.GetPrintMaxPage(), 0);
    EXPECT_EQ(none.GetPageWidth(), 0);
    EXPECT_EQ(none.GetPageHeight(), 0);
    m_prefs.SetImageFileName("kept");
    ASSERT_STREQ(m_prefs.GetImageFileName(), "kept");
    // The text getters return one buffer shared by all instances, so a failed read leaves the last
    // text from any instance in it.
    EXPECT_STREQ(none.GetImageFileName(), "kept") << "the shared buffer keeps the previous text";
    CRasterprefs unnamed(nullptr);
    EXPECT_EQ(unnamed.GetPrinterName(), nullptr);
    EXPECT_EQ(unnamed.GetJPEGQuality(), 0);

    // A block whose marker is gone: block fields fall back, public fields still work.
    std::string b = Block();
    // Clearing the first marker byte makes the search fail at 220, and no other marker exists in
    // the block.
    b[kBlockStart] = 0;
    ASSERT_TRUE(Store(kPrinter, b));
    m_prefs.SetJPEGQuality(55);
    m_prefs.SetColorDepth(CD_1BIT);
    // The whole file is unchanged: without a block, SetColorDepth writes not even the public
    // colour fields.
    EXPECT_EQ(Block(), b);
    EXPECT_EQ(m_prefs.GetJPEGQuality(), 0);
    EXPECT_EQ(m_prefs.GetDitherColorThreshold(), 2);
    // The resolution comes from the public fields alone, so it still reads back.
    EXPECT_EQ(m_prefs.GetResolution(), RES_150);
}

TEST_F(RasterprefsTest, NamesAreOwnedCopies)
{
    CRasterprefs a(kPrinter);
    CRasterprefs b(a);
    CRasterprefs c("other");
    // Copy construction and assignment each take their own copy of the name, so renaming a leaves
    // b and c alone.
    c = a;
    a.SetPrinterName("renamed");
    // A null name is ignored, and the previous name stays.
    a.SetPrinterName(nullptr);
    EXPECT_STREQ(a.GetPrinterName(), "renamed");
    EXPECT_STREQ(b.GetPrinterName(), kPrinter);
    EXPECT_STREQ(c.GetPrinterName(), kPrinter);
    EXPECT_EQ(fnRasterprefs(), 42);
    EXPECT_EQ(nRasterprefs, 0);
}

TEST_F(RasterprefsTest, HeaderAndFooterRecordsComeFromVolatileKeys)
{
    tagPageHeader header;
    std::memset(&header, 0x5A, sizeof header);
    // A failed read zeroes the whole record, even though it was filled with 0x5A beforehand.
    EXPECT_FALSE(m_prefs.GetPageHeader(header));
    const std::string zero(sizeof header, '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header), sizeof header), zero);

    m_prefs.SetPageHeader("第一页 header", 12, "Noto Sans CJK SC", -3, 40);
    ASSERT_TRUE(m_prefs.GetPageHeader(header));
    EXPECT_STREQ(header.Content, "第一页 header");
    EXPECT_STREQ(header.FontName, "Noto Sans CJK SC");
    EXPECT_EQ(header.FontSize, 12);
    EXPECT_EQ(header.LeftMargin, -3);
    EXPECT_EQ(header.TopMargin, 40);
    // Kept in the runtime folder's store, so gone after a restart.
    std::string store;
    // The records are kept in registry.ini in the runtime folder.
    ASSERT_TRUE(qv::ReadFileBytes(qv::GetRuntimeDir() + "registry.ini", store));
    EXPECT_NE(store.find("PageHeader"), std::string::npos);

    tagPageFooter footer;
    m_prefs.SetPageFooter("footer", 9, std::string(56, 'F').c_str(), 5, 7);
    ASSERT_TRUE(m_prefs.GetPageFooter(footer));
    EXPECT_STREQ(footer.Content, "footer");
    EXPECT_STREQ(footer.FontName, "") << "a font name that does not fit is left out";
    // The margins are stored even when the font name is dropped.
    EXPECT_EQ(footer.BottomMargin, 7);
    m_prefs.SetPageFooter(std::string(200, 'c').c_str(), 9, "F", 5, 8);
    ASSERT_TRUE(m_prefs.GetPageFooter(footer));
    EXPECT_STREQ(footer.Content, "") << "a text of 200 bytes and its terminator is too long";
    EXPECT_EQ(footer.BottomMargin, 8);
    // 199 bytes plus the terminator fit while 200 do not, so Content holds 200 bytes.
    m_prefs.SetPageFooter(std::string(199, 'c').c_str(), 9, "F", 5, 8);
    ASSERT_TRUE(m_prefs.GetPageFooter(footer));
    EXPECT_EQ(std::strlen(footer.Content), 199u);
}
