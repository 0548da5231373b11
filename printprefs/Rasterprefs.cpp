/*
 * Maps each CRasterprefs setting onto one printer's settings block through CPrinterDevMode: a
 * public DEVMODE field, one of two fixed bytes of the driver's area, or a value at a kBlock offset
 * in the private block. The page header and footer instead go to CRegistryKey values below
 * Software\<printer>. Each call builds its own CPrinterDevMode for m_printerName in read or write
 * mode, so calls share only the printer's file, the key store and the three text buffers.
 * SetColorDepth and SetCompressionMethod both pass the compression through CompressionForDepth,
 * which uses kDepthRules and g_CompressionTable to keep depth and compression consistent.
 */
#include "printprefs/Rasterprefs.h"

#include <cstring>
#include <string>

#include "printprefs/PrinterDevMode.h"
#include "printprefs/RegistryKey.h"
#include "printprefs/VirtualPrinter.h"

using namespace qv::printer;

// Rows are in COLOR_DEPTH order, so each row's index equals its value field (row 3 has value 3).
const ColorDepthRow g_ColorDepthTable[6] = {
    {1, 0, 1, "黑/白  (1 bit)"}, {4, 1, 4, "16 色  (4 bit)"},      {4, 2, 24, "16色灰度  (8 bit)"},
    {8, 3, 8, "256色  (8 bit)"}, {8, 4, 24, "256色灰度  (8 bit)"}, {24, 5, 24, "真彩色 (24 bit)"},
};

// Indexed by COMPRESSION value. CompressionForDepth compares a row's requiredDepth with
// kDepthRules[depth].allowedDepth, so rows 1 to 3 are kept only with the 1-bit depth and row 5
// only with 24-bit true colour, while a requiredDepth of 0 fits every depth.
const CompressionRow g_CompressionTable[8] = {
    {0, 0, "非压缩"},
    {1, 1, "CCIT Group 3 1D(Only FAX 黑白)"},
    {1, 2, "CCIT Group 3 2D(Only FAX 黑白)"},
    {1, 3, "CCIT Group 4 (Only FAX 黑白)"},
    {0, 4, "LZW"},
    {24, 5, "JPEG (Only 真彩)"},
    {0, 6, "PackBits "},
    {0, 7, "Flate (ZIP) "},
};

namespace {

// Per colour depth: dmColor, the colour-mode byte and the depth a compression must ask for.
struct DepthRule {
    int dmColor;
    int colorMode;
    int allowedDepth;
};
// Indexed by COLOR_DEPTH. For example, CD_8BIT_256COLOR (3) sets dmColor 2 and colour mode 2, and
// its allowed depth is 8.
constexpr DepthRule kDepthRules[6] = {{1, 0, 1}, {2, 1, 4}, {2, 3, 4}, {2, 2, 8}, {2, 3, 8}, {2, 3, 24}};

struct ResolutionDots {
    int across;
    int down;
};
// Indexed by RESOLUTION as across and down dpi. Only RES_100X200 has different values for the two
// (200 across, 100 down), which is why GetResolution tells it apart by dmPrintQuality.
constexpr ResolutionDots kResolutions[11] = {{200, 200}, {200, 100}, {1200, 1200}, {600, 600}, {300, 300}, {150, 150},
                                             {120, 120}, {100, 100}, {75, 75},     {60, 60},   {50, 50}};

// Returned as an enum value when the printer has no DEVMODE or no private block, and when
// GetResolution matches no row.
constexpr int kUndefined = -1;

// Backing stores for the three text getters; each is passed to BlockText together with its size of
// 260 bytes.
char g_notifyPath[260];
char g_imageFolder[260];
char g_imageName[260];

// The settings block holds most values; an absent block reads as undefined.
int ReadBlockInt(const char* printer, std::size_t at)
{
    return CPrinterDevMode(printer, CPrinterDevMode::kRead).BlockInt(at);
}

// Unlike ReadBlockInt, this checks for the private block itself and gives kUndefined (-1) when it
// is missing.
template <typename Enum>
Enum ReadBlockEnum(const char* printer, std::size_t at)
{
    CPrinterDevMode dm(printer, CPrinterDevMode::kRead);
    return static_cast<Enum>(dm.HasBlock() ? dm.BlockInt(at) : kUndefined);
}

void WriteBlockInt(const char* printer, std::size_t at, int value)
{
    CPrinterDevMode(printer, CPrinterDevMode::kWrite).SetBlockInt(at, value);
}

// A flag is one byte of the private block: any nonzero byte reads as true, and WriteBlockFlag
// stores only 0 or 1.
bool ReadBlockFlag(const char* printer, std::size_t at)
{
    return CPrinterDevMode(printer, CPrinterDevMode::kRead).BlockByte(at) != 0;
}

void WriteBlockFlag(const char* printer, std::size_t at, bool on)
{
    CPrinterDevMode(printer, CPrinterDevMode::kWrite).SetBlockByte(at, on ? 1 : 0);
}

// Gives the object its own heap copy, which m_printerName owns and the destructor frees with
// delete[]; a null name stays null.
char* CopyName(const char* name)
{
    if (!name)
        return nullptr;
    const std::size_t n = std::strlen(name);
    char* copy = new char[n + 1];
    std::memcpy(copy, name, n + 1);
    return copy;
}

// For printer "P1" and leaf "PageHeader" the key is Software\P1\PageHeader. A null printer gives
// an empty segment, though both callers reject null first.
std::string KeyName(const char* printer, const char* leaf)
{
    return std::string("Software\\") + (printer ? printer : "") + "\\" + leaf;
}

// Reads the five values of a header or footer key into the record's fields.
template <typename Record>
bool ReadPageText(const char* printer, const char* leaf, const char* marginName, Record& record, int& margin)
{
    // Zeroing the record first makes every missing value read as 0 and leaves a terminator behind
    // any text copied below.
    std::memset(&record, 0, sizeof record);
    CRegistryKey key;
    // False only without a printer name or when the key is in neither store; once the key opens,
    // missing values still give true.
    if (!printer || !key.Open(KeyName(printer, leaf).c_str()))
        return false;
    if (!key.ReadDword("FontSize", record.FontSize))
        record.FontSize = 0;
    if (!key.ReadDword("LeftMargin", record.LeftMargin))
        record.LeftMargin = 0;
    // The margin's value name differs between header and footer, so the caller passes both the
    // name and the record's own margin field.
    if (!key.ReadDword(marginName, margin))
        margin = 0;
    char text[CRegistryKey::kMaxString] = {};
    // Content is cut to 259 bytes, and the final byte stays zero from the memset.
    if (key.ReadString("Content", text))
        std::strncpy(record.Content, text, sizeof record.Content - 1);
    // A font name that does not fit the record is left out rather than cut.
    std::memset(text, 0, sizeof text);
    if (key.ReadString("FontName", text) && std::strlen(text) < sizeof record.FontName) {
        std::strcpy(record.FontName, text);
    }
    return true;
}

void WritePageText(const char* printer, const char* leaf, const char* marginName, const char* content, short fontSize,
                   const char* fontName, short leftMargin, short margin)
{
    if (!printer)
        return;
    CRegistryKey key;
    const std::string name = KeyName(printer, leaf);
    // An existing key is reused in whichever store holds it. Only a key found in neither store is
    // created, and then in the volatile store.
    if (!key.Open(name.c_str()) && !key.CreateVolatile(name.c_str()))
        return;
    key.WriteDword("FontSize", fontSize);
    key.WriteDword("LeftMargin", leftMargin);
    key.WriteDword(marginName, margin);
    key.WriteString("Content", content ? content : "");
    key.WriteString("FontName", fontName ? fontName : "");
}

}  // namespace

CRasterprefs::CRasterprefs(const char* printerName) : m_printerName(CopyName(printerName)) {}

CRasterprefs::CRasterprefs(const CRasterprefs& other) : m_printerName(CopyName(other.m_printerName)) {}

// The copy is made before the old name is freed, so a throwing new leaves the old name in place.
CRasterprefs& CRasterprefs::operator=(const CRasterprefs& other)
{
    if (this != &other) {
        char* copy = CopyName(other.m_printerName);
        delete[] m_printerName;
        m_printerName = copy;
    }
    return *this;
}

CRasterprefs::~CRasterprefs()
{
    delete[] m_printerName;
}

// A null name is ignored and the current name kept, unlike the constructor, which accepts null.
void CRasterprefs::SetPrinterName(const char* name)
{
    if (!name)
        return;
    char* copy = CopyName(name);
    delete[] m_printerName;
    m_printerName = copy;
}

// resolution indexes kResolutions; for example, RES_100X200 (1) gives 200 across and 100 down. An
// out-of-range value returns false before the outputs are written.
bool CRasterprefs::ResolutionDpi(int resolution, int* across, int* down)
{
    if (resolution < 0 || resolution > RES_50)
        return false;
    *across = kResolutions[resolution].across;
    *down = kResolutions[resolution].down;
    return true;
}

// Keeps method when its row needs no particular depth, or needs exactly the depth's allowed one;
// otherwise it falls back to CCITT G3 1D for 1 bit and to LZW for every other depth. Example:
// CD_8BIT_256COLOR (3) with COMP_JPEG (5) has required 24 against allowed 8, so the result is
// COMP_LZW (4). An out-of-range depth or method, such as the -1 of an unset depth, returns method
// unchanged.
int CRasterprefs::CompressionForDepth(int depth, int method)
{
    if (depth < CD_1BIT || depth > CD_24BIT_TRUECOLOR || method < COMP_NONE || method > COMP_FLATE)
        return method;
    const int required = g_CompressionTable[method].requiredDepth;
    if (required == 0 || required == kDepthRules[depth].allowedDepth)
        return method;
    return depth == CD_1BIT ? COMP_CCITT_G3_1D : COMP_LZW;
}

// Dithering reads as off unless the private block exists and its on flag is nonzero. In that case
// the type comes from the driver's dither byte, not from the block's dither int.
DITHER_TYPE CRasterprefs::GetPrinterDither()
{
    CPrinterDevMode dm(m_printerName, CPrinterDevMode::kRead);
    if (!dm.HasBlock() || dm.BlockByte(kBlockDitherOn) == 0)
        return DITHER_OFF;
    return static_cast<DITHER_TYPE>(dm.GetByte(kDitherByte));
}

// DITHER_OFF only clears the on flag and leaves the stored type alone. Any other type goes into
// both the driver's dither byte and the block; the block copy is first narrowed to a signed 8-bit
// value.
void CRasterprefs::SetPrinterDither(DITHER_TYPE dither)
{
    CPrinterDevMode dm(m_printerName, CPrinterDevMode::kWrite);
    if (!dm.HasBlock())
        return;
    if (dither == DITHER_OFF) {
        dm.SetBlockByte(kBlockDitherOn, 0);
        return;
    }
    dm.SetByte(kDitherByte, dither);
    dm.SetBlockByte(kBlockDitherOn, 1);
    dm.SetBlockInt(kBlockDither, static_cast<std::int8_t>(dither));
}

// Without a private block this falls back to 2, the same threshold DefaultBlock writes.
DITHER_COLOR_THRESHOLD CRasterprefs::GetDitherColorThreshold()
{
    CPrinterDevMode dm(m_printerName, CPrinterDevMode::kRead);
    return static_cast<DITHER_COLOR_THRESHOLD>(dm.HasBlock() ? dm.BlockInt(kBlockDitherThreshold) : 2);
}

void CRasterprefs::SetDitherColorThreshold(DITHER_COLOR_THRESHOLD threshold)
{
    WriteBlockInt(m_printerName, kBlockDitherThreshold, threshold);
}

// Identifies the resolution by dmYResolution alone, except at 100 dpi down, where a dmPrintQuality
// of 200 means RES_100X200. Example: a down value of 300 matches row 4, so the result is RES_300.
RESOLUTION CRasterprefs::GetResolution()
{
    CPrinterDevMode dm(m_printerName, CPrinterDevMode::kRead);
    if (!dm.HasDevMode())
        return static_cast<RESOLUTION>(kUndefined);
    const int down = dm.Get16(kDmYResolution);
    if (down == 100)
        return dm.Get16(kDmPrintQuality) == 200 ? RES_100X200 : RES_100;
    // RES_100X200 is skipped so that its down value of 100 cannot shadow RES_100; a down value of
    // 100 has already returned above.
    for (int r = 0; r <= RES_50; ++r) {
        if (r != RES_100X200 && kResolutions[r].down == down)
            return static_cast<RESOLUTION>(r);
    }
    return static_cast<RESOLUTION>(kUndefined);
}

// Writes the row's across dpi to dmPrintQuality and its down dpi to dmYResolution, so RES_100X200
// stores 200 and 100, which GetResolution reads back as RES_100X200.
void CRasterprefs::SetResolution(RESOLUTION resolution)
{
    CPrinterDevMode dm(m_printerName, CPrinterDevMode::kWrite);
    if (!dm.HasDevMode())
        return;
    dm.Set32(kDmFields, dm.Get32(kDmFields) | DM_PRINTQUALITY | DM_YRESOLUTION);
    int across = 0, down = 0;
    if (!ResolutionDpi(resolution, &across, &down))
        return;
    dm.Set16(kDmPrintQuality, across);
    dm.Set16(kDmYResolution, down);
}

int CRasterprefs::GetJPEGQuality()
{
    return ReadBlockInt(m_printerName, kBlockJpegQuality);
}

void CRasterprefs::SetJPEGQuality(int quality)
{
    WriteBlockInt(m_printerName, kBlockJpegQuality, quality);
}

int CRasterprefs::GetPrintMaxPage()
{
    return ReadBlockInt(m_printerName, kBlockMaxPages);
}

void CRasterprefs::SetPrintMaxPage(int pages)
{
    WriteBlockInt(m_printerName, kBlockMaxPages, pages);
}

FILL_ORDER CRasterprefs::GetFillOrder()
{
    return ReadBlockEnum<FILL_ORDER>(m_printerName, kBlockFillOrder);
}

void CRasterprefs::SetFillOrder(FILL_ORDER order)
{
    WriteBlockInt(m_printerName, kBlockFillOrder, order);
}

ORIENTATION CRasterprefs::GetPageOrientation()
{
    CPrinterDevMode dm(m_printerName, CPrinterDevMode::kRead);
    return static_cast<ORIENTATION>(dm.HasDevMode() ? dm.Get16(kDmOrientation) : kUndefined);
}

void CRasterprefs::SetPageOrientation(ORIENTATION orientation)
{
    CPrinterDevMode dm(m_printerName, CPrinterDevMode::kWrite);
    dm.Set32(kDmFields, DM_ORIENTATION);
    dm.Set16(kDmOrientation, orientation);
}

IMAGE_FORMAT CRasterprefs::GetCurImageFileFormat()
{
    return ReadBlockEnum<IMAGE_FORMAT>(m_printerName, kBlockImageFormat);
}

void CRasterprefs::SetCurImageFileFormat(IMAGE_FORMAT format)
{
    WriteBlockInt(m_printerName, kBlockImageFormat, format);
}

PAGE_MODE CRasterprefs::GetPageMode()
{
    return ReadBlockEnum<PAGE_MODE>(m_printerName, kBlockPageMode);
}

void CRasterprefs::SetPageMode(PAGE_MODE mode)
{
    WriteBlockInt(m_printerName, kBlockPageMode, mode);
}

bool CRasterprefs::GetOverwriteExistingFile()
{
    return ReadBlockFlag(m_printerName, kBlockOverwrite);
}

void CRasterprefs::SetOverwriteExistingFile(bool overwrite)
{
    WriteBlockFlag(m_printerName, kBlockOverwrite, overwrite);
}

int CRasterprefs::GetPageWidth()
{
    return CPrinterDevMode(m_printerName, CPrinterDevMode::kRead).Get16(kDmPaperWidth);
}

int CRasterprefs::GetPageHeight()
{
    return CPrinterDevMode(m_printerName, CPrinterDevMode::kRead).Get16(kDmPaperLength);
}

namespace {

// Writes one side to dmPaperWidth or dmPaperLength and leaves the other side as stored. It then
// marks size, length, width and form name as set, and stores a fixed paper-size code and a form
// name of at most 32 bytes.
void SetPaperSide(const char* printer, std::size_t field, int value)
{
    CPrinterDevMode dm(printer, CPrinterDevMode::kWrite);
    dm.Set16(field, value);
    dm.Set32(kDmFields, dm.Get32(kDmFields) | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
    dm.Set16(kDmPaperSize, 256);
    dm.SetText(kDmFormName, "Trenvio Custom Size", 32);
}

}  // namespace

void CRasterprefs::SetPageWidth(int width)
{
    SetPaperSide(m_printerName, kDmPaperWidth, width);
}

void CRasterprefs::SetPageHeight(int height)
{
    SetPaperSide(m_printerName, kDmPaperLength, height);
}

COMPRESSION CRasterprefs::GetCompressionMethod()
{
    return ReadBlockEnum<COMPRESSION>(m_printerName, kBlockCompression);
}

// The method is checked against the depth in the same open block. For example, a JPEG request
// under the 1-bit depth is stored as CCITT G3 1D. Without a block nothing is written.
void CRasterprefs::SetCompressionMethod(COMPRESSION method)
{
    CPrinterDevMode dm(m_printerName, CPrinterDevMode::kWrite);
    if (!dm.HasBlock())
        return;
    dm.SetBlockInt(kBlockCompression, CompressionForDepth(dm.BlockInt(kBlockColorDepth), method));
}

COLOR_DEPTH CRasterprefs::GetColorDepth()
{
    return ReadBlockEnum<COLOR_DEPTH>(m_printerName, kBlockColorDepth);
}

// The depth is stored even when out of range, but only an in-range depth also sets dmColor and the
// colour-mode byte from kDepthRules and rechecks the stored compression. Example: going from
// 24-bit JPEG to CD_4BIT_16COLOR sets dmColor 2 and mode 1, and the compression becomes LZW.
void CRasterprefs::SetColorDepth(COLOR_DEPTH depth)
{
    CPrinterDevMode dm(m_printerName, CPrinterDevMode::kWrite);
    if (!dm.HasBlock())
        return;
    dm.Set32(kDmFields, DM_COLOR);
    dm.SetBlockInt(kBlockColorDepth, depth);
    if (depth < CD_1BIT || depth > CD_24BIT_TRUECOLOR)
        return;
    dm.Set16(kDmColor, kDepthRules[depth].dmColor);
    dm.SetByte(kColorModeByte, kDepthRules[depth].colorMode);
    dm.SetBlockInt(kBlockCompression, CompressionForDepth(depth, dm.BlockInt(kBlockCompression)));
}

bool CRasterprefs::GetAutoOpenMode()
{
    return ReadBlockFlag(m_printerName, kBlockAutoOpen);
}

void CRasterprefs::SetAutoOpenMode(bool autoOpen)
{
    WriteBlockFlag(m_printerName, kBlockAutoOpen, autoOpen);
}

SAVE_MODE CRasterprefs::GetSaveMode()
{
    return ReadBlockEnum<SAVE_MODE>(m_printerName, kBlockSaveMode);
}

void CRasterprefs::SetSaveMode(SAVE_MODE mode)
{
    WriteBlockInt(m_printerName, kBlockSaveMode, mode);
}

bool CRasterprefs::GetRunNotifyPrograme()
{
    return ReadBlockFlag(m_printerName, kBlockRunNotify);
}

void CRasterprefs::SetRunNotifyPrograme(bool run)
{
    WriteBlockFlag(m_printerName, kBlockRunNotify, run);
}

const char* CRasterprefs::GetNotifyAppPath()
{
    CPrinterDevMode(m_printerName, CPrinterDevMode::kRead)
        .BlockText(kBlockNotifyPath, g_notifyPath, sizeof g_notifyPath);
    return g_notifyPath;
}

void CRasterprefs::SetNotifyAppPath(const char* path)
{
    CPrinterDevMode(m_printerName, CPrinterDevMode::kWrite).SetBlockText(kBlockNotifyPath, path);
}

const char* CRasterprefs::GetImageFilePath()
{
    CPrinterDevMode(m_printerName, CPrinterDevMode::kRead)
        .BlockText(kBlockImageFolder, g_imageFolder, sizeof g_imageFolder);
    return g_imageFolder;
}

void CRasterprefs::SetImageFilePath(const char* path)
{
    CPrinterDevMode(m_printerName, CPrinterDevMode::kWrite).SetBlockText(kBlockImageFolder, path);
}

const char* CRasterprefs::GetImageFileName()
{
    CPrinterDevMode(m_printerName, CPrinterDevMode::kRead).BlockText(kBlockImageName, g_imageName, sizeof g_imageName);
    return g_imageName;
}

void CRasterprefs::SetImageFileName(const char* name)
{
    CPrinterDevMode(m_printerName, CPrinterDevMode::kWrite).SetBlockText(kBlockImageName, name);
}

// The header and footer share ReadPageText; the header passes TopMargin and the footer
// BottomMargin as the value name for their last field.
bool CRasterprefs::GetPageHeader(tagPageHeader& header)
{
    return ReadPageText(m_printerName, "PageHeader", "TopMargin", header, header.TopMargin);
}

bool CRasterprefs::GetPageFooter(tagPageFooter& footer)
{
    return ReadPageText(m_printerName, "PageFooter", "BottomMargin", footer, footer.BottomMargin);
}

void CRasterprefs::SetPageHeader(const char* content, short fontSize, const char* fontName, short leftMargin,
                                 short topMargin)
{
    WritePageText(m_printerName, "PageHeader", "TopMargin", content, fontSize, fontName, leftMargin, topMargin);
}

void CRasterprefs::SetPageFooter(const char* content, short fontSize, const char* fontName, short leftMargin,
                                 short bottomMargin)
{
    WritePageText(m_printerName, "PageFooter", "BottomMargin", content, fontSize, fontName, leftMargin, bottomMargin);
}
