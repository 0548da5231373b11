#include "docconv/TiffMerge.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/TraceLog.h"
#include "docconv/DocrenderResult.h"
#include "docconv/FaxCover.h"

namespace qv::doc {

namespace {

void Quiet()
{
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
}

// The three files of a merge; an output that was not finished is removed when they close.
class MergeFiles {
public:
    MergeFiles(const std::string& a, const std::string& b, const std::string& out) : m_outPath(out)
    {
        Quiet();
        // Not memory-mapped: libtiff 4.5 fails the strip after an uncompressed or LZW one of
        // a mapped file, and the merge writes such files itself.
        m_a = TIFFOpen(a.c_str(), "rm");
        m_b = TIFFOpen(b.c_str(), "rm");
        if (m_a && m_b)
            m_out = TIFFOpen(out.c_str(), "w");
    }
    ~MergeFiles()
    {
        if (m_a)
            TIFFClose(m_a);
        if (m_b)
            TIFFClose(m_b);
        if (m_out)
            TIFFClose(m_out);
        if (m_out && !m_done)
            unlink(m_outPath.c_str());
    }
    bool Open() const { return m_a && m_b && m_out; }
    void Done() { m_done = true; }
    TIFF* a() { return m_a; }
    TIFF* b() { return m_b; }
    TIFF* out() { return m_out; }

private:
    std::string m_outPath;
    TIFF* m_a = nullptr;
    TIFF* m_b = nullptr;
    TIFF* m_out = nullptr;
    bool m_done = false;
};

enum class Copy { kOk, kNoFaxPage, kReadFailed, kWriteFailed };

// ImageWidth, resolutions, compression, fill order and Group 3 options, each only when the
// source page has it.
void CopyFields(TIFF* from, TIFF* to, bool width)
{
    std::uint32_t u32 = 0;
    std::uint16_t u16 = 0;
    float f = 0;
    if (width && TIFFGetField(from, TIFFTAG_IMAGEWIDTH, &u32))
        TIFFSetField(to, TIFFTAG_IMAGEWIDTH, u32);
    if (TIFFGetField(from, TIFFTAG_XRESOLUTION, &f))
        TIFFSetField(to, TIFFTAG_XRESOLUTION, f);
    if (TIFFGetField(from, TIFFTAG_YRESOLUTION, &f))
        TIFFSetField(to, TIFFTAG_YRESOLUTION, f);
    if (TIFFGetField(from, TIFFTAG_COMPRESSION, &u16)) {
        // libtiff's word-aligned Modified Huffman writer loses the rows after the first
        // few of a strip: such pages go out as Group 3.
        if (u16 == COMPRESSION_CCITTRLEW)
            u16 = COMPRESSION_CCITTFAX3;
        TIFFSetField(to, TIFFTAG_COMPRESSION, u16);
    }
    if (TIFFGetField(from, TIFFTAG_FILLORDER, &u16))
        TIFFSetField(to, TIFFTAG_FILLORDER, u16);
    if (TIFFGetField(from, TIFFTAG_GROUP3OPTIONS, &u32))
        TIFFSetField(to, TIFFTAG_GROUP3OPTIONS, u32);
}

void PageFields(TIFF* to, unsigned index, std::uint32_t width, std::uint32_t length)
{
    TIFFSetField(to, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(to, TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(to, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(to, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(to, TIFFTAG_ROWSPERSTRIP, length);
    TIFFSetField(to, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(to, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(to, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(to, TIFFTAG_PAGENUMBER, index, 1);
    TIFFSetField(to, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(to, TIFFTAG_BADFAXLINES, 0);
    TIFFSetField(to, TIFFTAG_CONSECUTIVEBADFAXLINES, 0);
    TIFFSetField(to, TIFFTAG_IMAGEDESCRIPTION, "OblimarPrinter");
    TIFFSetField(to, TIFFTAG_SOFTWARE, VendorWebAddress());
    TIFFSetField(to, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(to, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_FILLBITS);
    TIFFSetField(to, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
}

// One bit and one sample a pixel, at most kMaxPageWidth wide: checked before a row buffer is
// sized from the page's fields.
bool IsFaxPage(TIFF* page)
{
    std::uint16_t bits = 1, samples = 1;
    std::uint32_t width = 0;
    TIFFGetFieldDefaulted(page, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(page, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(page, TIFFTAG_IMAGEWIDTH, &width);
    if (bits == 1 && samples == 1 && width > 0 && width <= kMaxPageWidth)
        return true;
    g_TraceLog.Write("TIFF merge: a page is no 1-bit fax page (%u bits, %u samples, %u wide)\n", bits, samples, width);
    return false;
}

// The source page's rows as output rows offset.. ; rows beyond the output's width are cut,
// a narrower source is padded white.
Copy CopyRows(TIFF* from, TIFF* to, std::uint32_t offset, std::uint32_t rows)
{
    if (!IsFaxPage(from))
        return Copy::kNoFaxPage;
    std::vector<std::uint8_t> in(static_cast<std::size_t>(std::max<tmsize_t>(TIFFScanlineSize(from), 1)));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max<tmsize_t>(TIFFScanlineSize(to), 1)), 0);
    for (std::uint32_t row = 0; row < rows; ++row) {
        if (TIFFReadScanline(from, in.data(), row, 0) < 0)
            return Copy::kReadFailed;
        std::fill(out.begin(), out.end(), 0);
        std::copy_n(in.begin(), std::min(in.size(), out.size()), out.begin());
        if (TIFFWriteScanline(to, out.data(), offset + row, 0) < 0)
            return Copy::kWriteFailed;
    }
    return Copy::kOk;
}

std::uint32_t Rows(std::uint32_t length)
{
    return std::min<std::uint32_t>(length, kMaxPageRows);
}

// A row that cannot be read ends the merge like one that cannot be written: the output
// would miss part of a page.
int Failed(Copy c)
{
    if (c != Copy::kNoFaxPage)
        g_TraceLog.Write("TIFF merge: a row could not be %s\n", c == Copy::kReadFailed ? "read" : "written");
    return kTiffMergeWriteFailed;
}

// Copies every page of in to out from page index first on; false with *result on failure.
bool AppendPages(TIFF* in, TIFF* out, unsigned* index, bool first, int* result)
{
    bool start = first;
    do {
        if (!start)
            ++*index;
        start = false;
        std::uint32_t length = 0, width = 0;
        if (TIFFGetField(in, TIFFTAG_IMAGELENGTH, &length)) {
            TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
            CopyFields(in, out, true);
            PageFields(out, *index, width, Rows(length));
            const Copy c = CopyRows(in, out, 0, Rows(length));
            if (c != Copy::kOk) {
                *result = Failed(c);
                return false;
            }
        }
    } while (TIFFWriteDirectory(out) && TIFFReadDirectory(in));
    return true;
}

}  // namespace

int GetTiffPageCount(const std::string& path)
{
    if (access(path.c_str(), R_OK) != 0)
        return DOCRENDER_ERR_SOURCE;
    Quiet();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return DOCRENDER_ERR_SOURCE;
    int count = 1;
    while (TIFFReadDirectory(tif))
        ++count;
    TIFFClose(tif);
    return count;
}

int TiffMerge(const std::string& first, const std::string& second, const std::string& output)
{
    MergeFiles files(first, second, output);
    if (!files.Open())
        return kTiffMergeOpenFailed;
    unsigned index = 0;
    int result = kTiffMergeOk;
    if (!AppendPages(files.a(), files.out(), &index, true, &result))
        return result;
    if (!AppendPages(files.b(), files.out(), &index, false, &result))
        return result;
    files.Done();
    return kTiffMergeOk;
}

int TiffMergeCover(const std::string& cover, const std::string& document, const std::string& output)
{
    MergeFiles files(cover, document, output);
    if (!files.Open())
        return kTiffMergeOpenFailed;
    TIFF* c = files.a();
    TIFF* d = files.b();
    TIFF* out = files.out();
    std::uint32_t width = 0, coverRows = 0, docRows = 0;
    TIFFGetField(c, TIFFTAG_IMAGEWIDTH, &width);
    CopyFields(c, out, true);
    if (TIFFGetField(c, TIFFTAG_IMAGELENGTH, &coverRows) && TIFFGetField(d, TIFFTAG_IMAGELENGTH, &docRows)) {
        coverRows = Rows(coverRows);
        docRows = Rows(std::min<std::uint32_t>(docRows, kMaxPageRows - coverRows));
        PageFields(out, 0, width, coverRows + docRows);
        Copy r = CopyRows(c, out, 0, coverRows);
        if (r == Copy::kOk)
            r = CopyRows(d, out, coverRows, docRows);
        if (r != Copy::kOk)
            return Failed(r);
    }
    unsigned index = 0;
    while (TIFFWriteDirectory(out) && TIFFReadDirectory(d)) {
        ++index;
        std::uint32_t length = 0;
        if (!TIFFGetField(d, TIFFTAG_IMAGELENGTH, &length))
            continue;
        CopyFields(c, out, false);
        PageFields(out, index, width, Rows(length));
        const Copy r = CopyRows(d, out, 0, Rows(length));
        if (r != Copy::kOk)
            return Failed(r);
    }
    files.Done();
    return kTiffMergeOk;
}

}  // namespace qv::doc
