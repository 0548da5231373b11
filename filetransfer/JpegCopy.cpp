/*
 * Decodes JPEG, PNG, GIF and BMP bytes into a packed 8-bit RGB buffer and writes such a buffer as
 * a JPEG file. DecodePicture resets the picture, then picks the decoder by the leading magic
 * bytes. Each decoder checks the size with SizeOk before taking pixel memory; libjpeg errors jump
 * back through JpegFail to a setjmp in the calling function. QVJpeg_ConvertToJpeg chains reading
 * the file, decoding and WriteJpeg, and removes the destination when writing fails.
 */
#include "filetransfer/JpegCopy.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "platform/Paths.h"

namespace qvfile {

namespace {

// Pictures larger than this are refused before any pixel memory is taken.
constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

// 8,192 x 8,192 passes at exactly 67,108,864 pixels, while 65,535 x 2,000 is refused by the
// product limit.
bool SizeOk(std::uint64_t w, std::uint64_t h)
{
    return w > 0 && h > 0 && w <= 65535 && h <= 65535 && w * h <= kMaxPixels;
}

// mgr comes first, so the library's err pointer, which points at mgr, can be cast back to the
// whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to the caller's
// setjmp.
void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Drops libjpeg's warnings and trace messages instead of printing them.
void JpegSilence(j_common_ptr, int) {}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, RgbPicture& out)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    error.mgr.emit_message = JpegSilence;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // Bytes that are not a valid JPEG header make this call fail through JpegFail, landing in the
    // setjmp branch above.
    jpeg_read_header(&info, TRUE);
    // Asking for RGB makes libjpeg convert grayscale and YCbCr input to three components, matching
    // the buffer sized below.
    info.out_color_space = JCS_RGB;
    // Checked from the header alone, before jpeg_start_decompress sets up decoding.
    if (!SizeOk(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.rgb.assign(std::size_t(out.width) * out.height * 3, 0);
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into its row: row y starts at y * width * 3.
        JSAMPROW row = out.rgb.data() + std::size_t(info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool DecodePng(const std::uint8_t* data, std::size_t size, RgbPicture& out)
{
    png_image image{};
    // The simplified libpng interface needs version set before the begin call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return false;
    if (!SizeOk(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    // Asking for PNG_FORMAT_RGB makes finish_read convert any input to 8-bit RGB; with row stride
    // 0, PNG_IMAGE_SIZE is width * height * 3.
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    // Transparent parts over white, as a viewer would show them.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

struct GifMemory {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// Serves libgif's reads from the memory block and returns the short count near its end, 0 once pos
// reaches size.
int GifRead(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* mem = static_cast<GifMemory*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(std::size_t(length), mem->size - mem->pos);
    std::memcpy(buffer, mem->data + mem->pos, n);
    mem->pos += n;
    return int(n);
}

bool DecodeGif(const std::uint8_t* data, std::size_t size, RgbPicture& out)
{
    GifMemory mem{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&mem, GifRead, &error);
    if (gif == nullptr)
        return false;
    // Closes the GIF handle on every return after DGifOpen succeeded.
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> guard(gif, [](GifFileType* g) {
        int e = 0;
        DGifCloseFile(g, &e);
    });
    // The logical screen size is checked before DGifSlurp reads the rasters into memory.
    if (!SizeOk(std::uint64_t(std::max(gif->SWidth, 0)), std::uint64_t(std::max(gif->SHeight, 0))))
        return false;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1)
        return false;
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own color map wins over the global one; with neither the pixels cannot be colored,
    // so decoding fails.
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    if (map == nullptr || frame.RasterBits == nullptr)
        return false;
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    // Reads frame 0's graphics control block, if any; without one no index counts as transparent.
    DGifSavedExtensionToGCB(gif, 0, &gcb);
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // Starting white leaves transparent pixels and pixels outside the first frame's rectangle
    // white.
    out.rgb.assign(std::size_t(out.width) * out.height * 3, 255);
    const GifImageDesc& d = frame.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
            const int px = d.Left + x, py = d.Top + y;
            // A frame may reach past the screen; such pixels are dropped rather than written out
            // of range.
            if (px < 0 || py < 0 || px >= out.width || py >= out.height)
                continue;
            const int c = frame.RasterBits[std::size_t(y) * d.Width + x];
            if (c == gcb.TransparentColor || c >= map->ColorCount)
                continue;
            std::uint8_t* p = &out.rgb[(std::size_t(py) * out.width + px) * 3];
            p[0] = map->Colors[c].Red;
            p[1] = map->Colors[c].Green;
            p[2] = map->Colors[c].Blue;
        }
    }
    return true;
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Uncompressed BMP: 1, 4, 8, 24 and 32 bits, bottom-up or top-down.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, RgbPicture& out)
{
    // 54 bytes hold the 14-byte file header and a 40-byte info header, so every fixed field read
    // below lies inside data.
    if (size < 54 || data[0] != 'B' || data[1] != 'M')
        return false;
    const std::uint32_t offset = Le32(data + 10);
    const std::uint32_t header = Le32(data + 14);
    if (header < 40 || 14ull + header > size)
        return false;
    const std::int32_t w = std::int32_t(Le32(data + 18));
    std::int32_t h = std::int32_t(Le32(data + 22));
    const int bits = data[28] | data[29] << 8;
    const std::uint32_t compression = Le32(data + 30);
    // A negative height marks top-down rows; INT32_MIN is refused because negating it overflows.
    const bool topDown = h < 0;
    if (h == INT32_MIN)
        return false;
    h = topDown ? -h : h;
    // Compression 3 (bit fields) is taken only at 32 bits, and its masks are not read: each
    // pixel's bytes are used as blue, green, red.
    if (!SizeOk(std::uint64_t(std::max(w, 0)), std::uint64_t(h)) ||
        !(compression == 0 || (compression == 3 && (bits == 32))))
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    // The palette count from the info header; 0 or more than the bits allow means the full 2^bits,
    // 256 at 8 bits.
    std::uint32_t colors = Le32(data + 46);
    if (bits <= 8 && (colors == 0 || colors > (1u << bits)))
        colors = 1u << bits;
    const std::uint8_t* palette = data + 14 + header;
    if (bits <= 8 && std::uint64_t(14 + header) + colors * 4ull > size)
        return false;
    // Rows are padded to 4 bytes: 3 pixels at 24 bits need 9 bytes and take 12; 10 pixels at 1 bit
    // need 2 bytes and take 4.
    const std::uint64_t stride = ((std::uint64_t(w) * bits + 31) / 32) * 4;
    // Comparing against size - offset only after offset <= size keeps the subtraction from
    // wrapping, and puts every row inside data.
    if (offset > size || stride * std::uint64_t(h) > size - offset)
        return false;
    out.width = w;
    out.height = h;
    out.rgb.assign(std::size_t(w) * h * 3, 0);
    for (int y = 0; y < h; ++y) {
        // Bottom-up files store the last picture row first, so output row y reads file row h - 1 -
        // y.
        const std::uint8_t* row = data + offset + stride * std::uint64_t(topDown ? y : h - 1 - y);
        std::uint8_t* dst = &out.rgb[std::size_t(y) * w * 3];
        for (int x = 0; x < w; ++x, dst += 3) {
            if (bits >= 24) {
                // 24 bits take 3 bytes per pixel, 32 bits take 4 with the fourth ignored; BMP
                // stores blue first.
                const std::uint8_t* s = row + std::size_t(x) * (bits / 8);
                dst[0] = s[2];
                dst[1] = s[1];
                dst[2] = s[0];
                continue;
            }
            const std::size_t bit = std::size_t(x) * bits;
            // Pixels are packed from the high bit down: at 4 bits, pixel 3 sits at bit 12, in byte
            // 1, with shift 8 - 4 - 4 = 0, the low nibble.
            const int shift = 8 - bits - int(bit % 8);
            const std::uint32_t index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
            // An index past the palette falls back to entry 0.
            const std::uint8_t* c = palette + (index < colors ? index : 0) * 4;
            dst[0] = c[2];
            dst[1] = c[1];
            dst[2] = c[0];
        }
    }
    return true;
}

}  // namespace

bool DecodePicture(const std::uint8_t* data, std::size_t size, RgbPicture& picture)
{
    picture = RgbPicture{};
    // Four bytes cover the shortest input any decoder is tried on; PNG and GIF check their longer
    // signatures separately.
    if (data == nullptr || size < 4)
        return false;
    if (data[0] == 0xFF && data[1] == 0xD8)
        return DecodeJpeg(data, size, picture);
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return DecodePng(data, size, picture);
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return DecodeGif(data, size, picture);
    if (data[0] == 'B' && data[1] == 'M')
        return DecodeBmp(data, size, picture);
    return false;
}

bool WriteJpeg(const RgbPicture& picture, const std::string& path, int quality)
{
    // The size check keeps every scanline read below inside rgb.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != std::size_t(picture.width) * picture.height * 3)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    // After a libjpeg error the partial file stays at path; QVJpeg_ConvertToJpeg removes it.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE limits the quantization tables to baseline values.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.rgb.data() + std::size_t(info.next_scanline) * picture.width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // fclose's result counts, so a failure writing the last buffered bytes is a failure.
    return std::fclose(file) == 0;
}

}  // namespace qvfile

// Returns 0 for a null argument, an unreadable source or an undecodable picture, and removes the
// destination when the write fails; the whole source is read into memory first.
int QVJpeg_ConvertToJpeg(const char* source, const char* destination)
{
    if (source == nullptr || destination == nullptr)
        return 0;
    std::string bytes;
    if (!qv::ReadFileBytes(source, bytes))
        return 0;
    qvfile::RgbPicture picture;
    if (!qvfile::DecodePicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), picture))
        return 0;
    if (!qvfile::WriteJpeg(picture, destination)) {
        std::remove(destination);
        return 0;
    }
    return 1;
}
