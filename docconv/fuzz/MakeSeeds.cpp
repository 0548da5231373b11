// Writes the seeds of the fax file reader: small 1-bit files of one and two pages in the
// compressions fax files use.

#include <tiffio.h>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Without a folder argument the program returns 2. A file that cannot be made returns 1 and
    // leaves the files already written.
    if (argc < 2)
        return 2;
    // TIFFOpen creates no folders, so tiff_reader must already exist under the given folder.
    const std::string dir = std::string(argv[1]) + "/tiff_reader/";
    // Each entry lists one compression per page, so its size is the page count: one file of one
    // page and two files of two pages.
    const std::pair<const char*, std::vector<std::uint16_t>> seeds[] = {
        {"g4_one_page", {COMPRESSION_CCITTFAX4}},
        {"g3_two_pages", {COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX3}},
        {"none_and_lzw", {COMPRESSION_NONE, COMPRESSION_LZW}},
    };
    for (const auto& [name, pages] : seeds) {
        TIFF* tif = TIFFOpen((dir + name).c_str(), "w");
        if (!tif)
            return 1;
        for (std::uint16_t compression : pages) {
            // A 64-pixel row at one bit a sample is 8 bytes, the size of row.
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
            std::uint8_t row[8] = {0xF0, 0, 0x0F, 0, 0xFF, 0, 0x81, 0};
            for (std::uint32_t y = 0; y < 16; ++y)
                TIFFWriteScanline(tif, row, y, 0);
            // Writing the directory ends the page, so the next compression's fields start a new
            // page.
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
    }
    return 0;
}
