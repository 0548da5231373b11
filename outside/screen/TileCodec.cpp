#include "outside/screen/TileCodec.h"

#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
void QuietMessage(j_common_ptr, int) {}
void QuietOutput(j_common_ptr) {}

void InitErrors(JpegErrors& err)
{
    jpeg_std_error(&err.base);
    err.base.error_exit = OnJpegError;
    err.base.emit_message = QuietMessage;
    err.base.output_message = QuietOutput;
}

// No C++ object with a destructor lives in these frames: longjmp skips destructors.
bool CompressBgr(const std::uint8_t* bgr, int w, int h, int quality, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct cinfo;
    JpegErrors err;
    InitErrors(err);
    cinfo.err = &err.base;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(w) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(bgr + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool DecompressBgr(const std::uint8_t* data, std::size_t length, int w, int h, std::uint8_t* bgr)
{
    jpeg_decompress_struct cinfo;
    JpegErrors err;
    InitErrors(err);
    cinfo.err = &err.base;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    // Only what the recorder writes: a baseline picture of exactly the tile's size (a
    // progressive one could take many scans of work for a few bytes).
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || static_cast<int>(cinfo.image_width) != w ||
        static_cast<int>(cinfo.image_height) != h || cinfo.progressive_mode || jpeg_has_multiple_scans(&cinfo) ||
        cinfo.num_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    if (static_cast<int>(cinfo.output_width) != w || static_cast<int>(cinfo.output_height) != h ||
        cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(w) * 3;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = bgr + cinfo.output_scanline * stride;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

ScreenTileCoding CTileCodec::Encode(const ScreenImage& picture, int x, int y, int w, int h,
                                    std::vector<std::uint8_t>& out)
{
    const std::size_t raw = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
    m_bgr.resize(raw);
    std::uint8_t* to = m_bgr.data();
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* from = picture.Row(y + row) + static_cast<std::size_t>(x) * 4;
        for (int col = 0; col < w; ++col, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    uLongf zlibSize = compressBound(static_cast<uLong>(raw));
    m_zlib.resize(zlibSize);
    if (compress2(m_zlib.data(), &zlibSize, m_bgr.data(), static_cast<uLong>(raw), kZlibLevel) != Z_OK)
        zlibSize = 0;
    m_zlib.resize(zlibSize);
    if (zlibSize == 0 || zlibSize * kJpegTryRatio > raw) {
        if (EncodeJpeg(w, h, out) && (zlibSize == 0 || out.size() < zlibSize) && Faithful(out, w, h))
            return kTileJpeg;
    }
    out.assign(m_zlib.begin(), m_zlib.end());
    return kTileZlib;
}

bool CTileCodec::EncodeJpeg(int w, int h, std::vector<std::uint8_t>& out)
{
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    const bool ok = CompressBgr(m_bgr.data(), w, h, kJpegQuality, &bytes, &size);
    if (ok && size <= kMaxTileBytes)
        out.assign(bytes, bytes + size);
    std::free(bytes);
    return ok && size <= kMaxTileBytes;
}

bool CTileCodec::Faithful(const std::vector<std::uint8_t>& jpeg, int w, int h)
{
    m_check.resize(m_bgr.size());
    if (!DecompressBgr(jpeg.data(), jpeg.size(), w, h, m_check.data()))
        return false;
    std::uint64_t squares = 0;
    for (std::size_t i = 0; i < m_bgr.size(); ++i) {
        const int e = m_bgr[i] - m_check[i];
        squares += static_cast<std::uint64_t>(e * e);
    }
    // PSNR >= kJpegMinPsnr  <=>  mean square error <= 255^2 / 10^(kJpegMinPsnr / 10)
    const double limit = 255.0 * 255.0 / std::pow(10.0, kJpegMinPsnr / 10);
    return static_cast<double>(squares) <= limit * static_cast<double>(m_bgr.size());
}

bool CTileCodec::Decode(ScreenTileCoding coding, const std::uint8_t* data, std::size_t length, ScreenImage& picture,
                        int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > picture.width || y + h > picture.height)
        return false;
    const std::size_t raw = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
    bool ok = false;
    if (coding == kTileZlib)
        ok = DecodeZlib(data, length, raw);
    else if (coding == kTileJpeg)
        ok = DecodeJpeg(data, length, w, h);
    if (!ok)
        return false;
    const std::uint8_t* from = m_bgr.data();
    for (int row = 0; row < h; ++row) {
        std::uint8_t* to = picture.Row(y + row) + static_cast<std::size_t>(x) * 4;
        for (int col = 0; col < w; ++col, from += 3, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 0xFF;
        }
    }
    return true;
}

bool CTileCodec::DecodeZlib(const std::uint8_t* data, std::size_t length, std::size_t rawSize)
{
    m_bgr.resize(rawSize);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = m_bgr.data();
    z.avail_out = static_cast<uInt>(rawSize);
    const int rc = inflate(&z, Z_FINISH);
    // Exactly the tile: no byte short, none over, nothing after the stream.
    const bool ok = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

bool CTileCodec::DecodeJpeg(const std::uint8_t* data, std::size_t length, int w, int h)
{
    m_bgr.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    return length > 0 && DecompressBgr(data, length, w, h, m_bgr.data());
}
