/*
 * Builds a one-page 1-bit TIFF fax cover: the template picture is thresholded to black and white,
 * each given text is drawn into its own strip and merged into its band of the page, and the page
 * is written with the printer's compression and fill order. A write that fails partway deletes the
 * output, so the file is either whole or absent.
 */
#include "docconv/FaxCover.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "common/TraceLog.h"
#include "docconv/CoverFont.h"
#include "docconv/DocrenderResult.h"
#include "docconv/PictureEncoder.h"
#include "printprefs/Rasterprefs.h"

#ifndef QV_VENDOR_WEB_ADDRESS
#define QV_VENDOR_WEB_ADDRESS "https://quvelan.invalid/"
#endif

namespace qv::doc {

namespace {

// The column, in the strip's pixels, where every text starts.
constexpr int kTextColumn = 550;
constexpr int kFontHeight = 42;
constexpr int kLongTextMin = 31;  // text 8 is drawn only when longer than 30 bytes
// A band of page rows that one text is drawn into: where it starts and how many rows it spans.
struct Field {
    int firstRow;
    int height;
};
// Seven one-line bands, one per text, then a 500-row band for the wrapped note.
constexpr Field kFields[kCoverTexts] = {{434, 42}, {524, 42}, {610, 42},  {696, 42},
                                        {869, 42}, {955, 42}, {1040, 42}, {1220, 500}};

// Clears in the page every bit that is clear in the strip, from the field's first row on.
void Merge(CoverStrip& page, const CoverStrip& strip, int firstRow)
{
    // Page bits are 1 for white and 0 for black, so AND-ing carries the strip's black into the
    // page and leaves the page unchanged under the strip's white. Rows past the page's bottom are
    // dropped, so a template shorter than 1720 rows cuts the note. Both strip and page are w
    // pixels wide, so one stride walks them both.
    for (int row = 0; row < strip.height && firstRow + row < page.height; ++row) {
        std::uint8_t* dst =
            page.bits.data() + static_cast<std::size_t>(firstRow + row) * static_cast<std::size_t>(page.stride);
        const std::uint8_t* src =
            strip.bits.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(strip.stride);
        for (int i = 0; i < page.stride; ++i)
            dst[i] &= src[i];
    }
}

void SetCompression(TIFF* tif, int method)
{
    // The fax codes break to get the fax-line fields below. The other codes return without those
    // fields. An unknown method sets no compression tag at all.
    switch (method) {
    case COMP_NONE: TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE); break;
    case COMP_CCITT_G3_1D:
    case COMP_CCITT_G3_2D:
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, method == COMP_CCITT_G3_2D ? GROUP3OPT_2DENCODING : 0);
        break;
    case COMP_JPEG:
        // JPEG carries no 1-bit rows (libtiff refuses every one, and no page was made): the
        // page takes the fax code that suits it best.
    case COMP_CCITT_G4:
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0);
        break;
    case COMP_LZW: TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW); return;
    case COMP_PACKBITS: TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS); return;
    case COMP_FLATE:
        // No predictor: libtiff has none for 1-bit rows and would refuse every row.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        return;
    default: return;
    }
    // The fax codes carry the fax-line fields.
    TIFFSetField(tif, TIFFTAG_BADFAXLINES, 0);
    TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
    TIFFSetField(tif, TIFFTAG_CONSECUTIVEBADFAXLINES, 0);
}

}  // namespace

const char* VendorWebAddress()
{
    return QV_VENDOR_WEB_ADDRESS;
}

int CreateFaxCover(const std::string& printerName, const std::string& templatePath, const std::string& outputPath,
                   const char* const texts[kCoverTexts])
{
    DecodedPicture picture;
    // An undecodable template and an output that cannot be opened both give DOCRENDER_ERR_SOURCE.
    if (!DecodePicture(templatePath, &picture))
        return DOCRENDER_ERR_SOURCE;
    const int w = picture.width;
    const int h = picture.height;
    // The template made 1-bit: white (light) pixels 1, black 0.
    CoverStrip page(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p =
                picture.rgb.data() +
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
            // This is a weighted luminance against half of its 255000 maximum. For example, grey
            // (128,128,128) sums to exactly 128000 and stays white, while (127,127,127) sums to
            // 127000 and turns black.
            if (p[0] * 299 + p[1] * 587 + p[2] * 114 < 128000)
                page.SetBlack(x, y);
        }
    }
    // Null handlers keep libtiff from printing its own warnings and errors.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(outputPath.c_str(), "w");
    if (!tif)
        return DOCRENDER_ERR_SOURCE;

    CCoverFont lineFont(kFontHeight);
    for (int i = 0; i < kCoverTexts - 1; ++i) {
        // A null or empty text leaves its band as the template drew it.
        if (!texts[i] || !*texts[i])
            continue;
        CoverStrip strip(w, kFields[i].height);
        lineFont.DrawLine(strip, kTextColumn, 0, texts[i], false);
        Merge(page, strip, kFields[i].firstRow);
    }
    const char* note = texts[kCoverTexts - 1];
    // A note of up to 30 bytes is not drawn at all.
    if (note && std::strlen(note) >= kLongTextMin) {
        CoverStrip strip(w, kFields[7].height);
        lineFont.DrawWrapped(strip, kTextColumn, 0, 1200, 500, note, true);
        Merge(page, strip, kFields[7].firstRow);
    }

    // Only the compression and fill order come from the printer. The resolution and the other tags
    // are fixed, and all of them are set before the first row is written.
    CRasterprefs prefs(printerName.c_str());
    const int compression = prefs.GetCompressionMethod();
    const int fillOrder = prefs.GetFillOrder();
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, 0, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "OblimarPrinter");
    TIFFSetField(tif, TIFFTAG_SOFTWARE, VendorWebAddress());
    TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    SetCompression(tif, compression);
    if (compression == COMP_JPEG)
        g_TraceLog.Write("CreateFaxCover: JPEG has no 1-bit pages; %s is written with CCITT Group 4\n",
                         outputPath.c_str());

    int result = DOCRENDER_OK;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(page.stride));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src =
            page.bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(page.stride);
        // The page stores white as 1, but MINISWHITE takes 0 for white, so each byte is inverted.
        // For example, 0xFF (eight white pixels) is written as 0x00.
        for (int i = 0; i < page.stride; ++i)
            row[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~src[i]);
        // The first row that fails stops the loop, and no directory is written after it.
        if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            result = DOCRENDER_ERR_NOENGINE;
            break;
        }
    }
    if (result == DOCRENDER_OK && !TIFFWriteDirectory(tif))
        result = DOCRENDER_ERR_NOENGINE;
    TIFFClose(tif);
    if (result != DOCRENDER_OK) {
        // Half a fax page is worse than none.
        g_TraceLog.Write("CreateFaxCover: %s not written (compression %d)\n", outputPath.c_str(), compression);
        // The file is deleted only after TIFFClose has released it.
        unlink(outputPath.c_str());
    }
    return result;
}

}  // namespace qv::doc
