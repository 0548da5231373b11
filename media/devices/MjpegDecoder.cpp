/*
 * Turns one motion-JPEG frame into a caller-supplied I420 buffer using libjpeg. DecodeToI420
 * checks sizes and capacity and supplies a two-row scratch buffer. Decode then reads the header
 * and checks the picture is exactly the expected size. It reads YCbCr scanlines two at a time.
 * Luma is copied directly, and each 2x2 block of chroma is averaged into one U and one V sample.
 * Any libjpeg error jumps back to Decode through setjmp and longjmp, and the decoder is destroyed
 * on every return path.
 */
#include "media/devices/MjpegDecoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// base is the first member, so the jpeg_error_mgr pointer libjpeg passes back can be cast to the
// whole ErrorManager to reach jump.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit. Control returns to the setjmp in Decode with value 1, and
// libjpeg's state is left for that branch to destroy.
[[noreturn]] void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings and trace messages are dropped rather than printed for each bad frame.
void Quiet(j_common_ptr, int) {}
void QuietOutput(j_common_ptr) {}

// Keeps the setjmp frame free of C++ objects with destructors.
bool Decode(jpeg_decompress_struct* cinfo, ErrorManager* err, const std::uint8_t* data, std::size_t length, int width,
            int height, std::uint8_t* out, std::uint8_t* rows)
{
    cinfo->err = jpeg_std_error(&err->base);
    err->base.error_exit = OnError;
    err->base.emit_message = Quiet;
    err->base.output_message = QuietOutput;
    // The nonzero return is the path after OnError's longjmp. Any libjpeg failure after this
    // point, including one in jpeg_create_decompress, lands here.
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(length));
    // Checked before any output is written, so a picture of another size never touches out.
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK || static_cast<int>(cinfo->image_width) != width ||
        static_cast<int>(cinfo->image_height) != height) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    // Requests YCbCr output so the three bytes of each pixel are Y, Cb, Cr, which the copy loops
    // below index as offsets 0, 1 and 2.
    cinfo->out_color_space = JCS_YCbCr;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 3 || static_cast<int>(cinfo->output_width) != width ||
        static_cast<int>(cinfo->output_height) != height) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    std::uint8_t* Y = out;
    // Plane offsets for I420. At 640x480, U starts at 307200 and V at 307200 + 76800 = 384000,
    // ending exactly at the 460800 checked as capacity.
    std::uint8_t* U = out + static_cast<std::size_t>(width) * height;
    std::uint8_t* V = U + static_cast<std::size_t>(width / 2) * (height / 2);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    while (cinfo->output_scanline < cinfo->output_height) {
        const int row = static_cast<int>(cinfo->output_scanline);
        JSAMPROW pair[2] = {rows, rows + stride};
        // Two rows at a time, so chroma averages over 2x2.
        int got = 0;
        // jpeg_read_scanlines may return fewer rows than asked, so the pair is filled in up to two
        // calls. A return of 0 means the data ran out.
        while (got < 2 && cinfo->output_scanline < cinfo->output_height) {
            const int n = static_cast<int>(jpeg_read_scanlines(cinfo, pair + got, static_cast<JDIMENSION>(2 - got)));
            if (n <= 0) {
                jpeg_destroy_decompress(cinfo);
                return false;
            }
            got += n;
        }
        if (got < 2) {
            jpeg_destroy_decompress(cinfo);
            return false;
        }
        for (int r = 0; r < 2; ++r)
            for (int x = 0; x < width; ++x)
                Y[static_cast<std::size_t>(row + r) * width + x] = pair[r][3 * x];
        const std::size_t c = static_cast<std::size_t>(row / 2) * (width / 2);
        for (int x = 0; x < width / 2; ++x) {
            const std::uint8_t* a = pair[0] + 6 * x;
            const std::uint8_t* b = pair[1] + 6 * x;
            // The +2 rounds to nearest. Cb values 100, 101, 102 and 103 give (406 + 2) / 4 = 102.
            U[c + x] = static_cast<std::uint8_t>((a[1] + a[4] + b[1] + b[4] + 2) / 4);
            V[c + x] = static_cast<std::uint8_t>((a[2] + a[5] + b[2] + b[5] + 2) / 4);
        }
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

}  // namespace

bool CMjpegDecoder::DecodeToI420(const std::uint8_t* data, std::size_t length, int width, int height, std::uint8_t* out,
                                 std::size_t capacity)
{
    // Even sizes make every 2x2 chroma block whole and every scanline pair complete. The 8192 cap
    // bounds the scratch and output sizes computed below.
    if (!data || length < 4 || width <= 0 || height <= 0 || width % 2 || height % 2 || width > 8192 || height > 8192)
        return false;
    if (capacity < static_cast<std::size_t>(width) * height * 3 / 2)
        return false;
    // Two rows of 3 bytes per pixel, the pair Decode reads into.
    std::uint8_t* rows = m_rows.Bytes(static_cast<std::size_t>(width) * 3 * 2);
    if (!rows)
        return false;
    // Kept here rather than in Decode so the function that calls setjmp holds no objects with
    // destructors.
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    return Decode(&cinfo, &err, data, length, width, height, out, rows);
}
