/*
 * Converts one picture into 24-bit RGB, writing it straight into a buffer that already has room
 * for the 54 header bytes. It then fills in the BMP headers and writes the whole buffer with a
 * single call. The pixel size comes from MakeFormat's biSizeImage, so row padding follows that
 * format. A zero or negative size, a failed allocation or a failed conversion returns false before
 * the file is opened.
 */
#include "media/render/SnapshotBmp.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "media/imgfx/ImgFx.h"
#include "media/packets/ByteOrder.h"

namespace {

struct ConverterDeleter {
    // Lets unique_ptr free the converter through ImgFx_Free, which takes the pointer's address.
    void operator()(CImgConverter* c) const { ImgFx_Free(&c); }
};

}  // namespace

namespace SnapshotBmp {

bool Write(const char* fileName, const BITMAPINFOHEADER& format, const BYTE* picture, int length)
{
    if (!fileName || !*fileName || !picture || length <= 0)
        return false;
    // The target keeps the source width and a positive height, so the file is stored bottom-up
    // whatever the row order of the source.
    const BITMAPINFOHEADER rgb24 = MakeFormat(format.biWidth, AbsHeight(format), BI_RGB, 24);
    const std::int64_t imageBytes = rgb24.biSizeImage;
    if (imageBytes <= 0)
        return false;
    std::vector<BYTE> file;
    try {
        // One allocation holds both the headers and the pixels, so the converter's output lands at
        // offset kHeaderBytes, ready to write.
        file.resize(static_cast<size_t>(kHeaderBytes + imageBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::unique_ptr<CImgConverter, ConverterDeleter> converter(ImgFx_CreateConverter());
    if (!converter || !ImgFx_InitConverter(converter.get(), &format, &rgb24, 0) ||
        !ImgFx_Convert(converter.get(), picture, length, file.data() + kHeaderBytes))
        return false;

    BYTE* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    // bfSize is the whole file; for example, 921600 pixel bytes give 921654.
    PutLe32(h + 2, static_cast<std::uint32_t>(imageBytes + kHeaderBytes));
    PutLe16(h + 6, 0);
    PutLe16(h + 8, 0);
    // Pixels start right after the 14-byte file header and the 40-byte info header, at offset 54.
    PutLe32(h + 10, kHeaderBytes);
    BYTE* info = h + 14;
    PutLe32(info + 0, 40);
    PutLe32(info + 4, static_cast<std::uint32_t>(rgb24.biWidth));
    PutLe32(info + 8, static_cast<std::uint32_t>(rgb24.biHeight));
    PutLe16(info + 12, 1);
    PutLe16(info + 14, 24);
    PutLe32(info + 16, BI_RGB);
    PutLe32(info + 20, static_cast<std::uint32_t>(imageBytes));
    // Resolution and palette fields stay 0.

    std::FILE* f = std::fopen(fileName, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // The file is closed even after a short write, and either failure returns false; a partly
    // written file is left behind.
    return std::fclose(f) == 0 && ok;
}

}  // namespace SnapshotBmp
