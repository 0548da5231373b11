/*
 * Writes test pictures through FFmpeg encoders and checks JPEG files through libjpeg.
 * WritePicturePixels has the caller paint an RGB24 frame, converts it with swscale to the
 * encoder's pixel format, encodes that one frame and writes the single packet to path.
 * WritePicture paints a fixed gradient and checker pattern the same way. ReadJpeg decodes row by
 * row, turns libjpeg's fatal errors into a longjmp to a cleanup branch, and fills JpegInfo.
 */
#include "docconv/tests/TestPictures.h"

#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace doccorpus {

bool WritePicture(const std::string& path, PictureKind kind, int width, int height)
{
    // Red rises with x and green with y, from 0 to just under 255; blue alternates 40 and 200 in 8
    // x 8 squares, e.g. (8, 0) gives (1 + 0) % 2 = 1, so 200.
    return WritePicturePixels(path, kind, width, height, [width, height](int x, int y, std::uint8_t* p) {
        p[0] = static_cast<std::uint8_t>(x * 255 / width);
        p[1] = static_cast<std::uint8_t>(y * 255 / height);
        p[2] = (x / 8 + y / 8) % 2 ? 200 : 40;
    });
}

bool WritePicturePixels(const std::string& path, PictureKind kind, int width, int height,
                        const std::function<void(int x, int y, std::uint8_t* rgb)>& paint)
{
    // PNG and TIFF keep RGB24, so their conversion is a plain copy; BMP takes BGR byte order and
    // GIF the packed 8-bit RGB8 format.
    AVCodecID id = AV_CODEC_ID_PNG;
    AVPixelFormat format = AV_PIX_FMT_RGB24;
    switch (kind) {
    case PictureKind::kPng: break;
    case PictureKind::kBmp:
        id = AV_CODEC_ID_BMP;
        format = AV_PIX_FMT_BGR24;
        break;
    case PictureKind::kGif:
        id = AV_CODEC_ID_GIF;
        format = AV_PIX_FMT_RGB8;
        break;
    case PictureKind::kTiff: id = AV_CODEC_ID_TIFF; break;
    }
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = format;
    ctx->time_base = {1, 25};
    // The painted frame is always RGB24; frame holds the encoder's format.
    AVFrame* rgb = av_frame_alloc();
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = width;
    rgb->height = height;
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    AVPacket* packet = av_packet_alloc();
    // Short-circuiting allocates the buffers only once the codec has opened.
    bool ok = avcodec_open2(ctx, codec, nullptr) >= 0 && av_frame_get_buffer(rgb, 0) >= 0 &&
              av_frame_get_buffer(frame, 0) >= 0;
    if (ok) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                paint(x, y, rgb->data[0] + y * rgb->linesize[0] + 3 * x);
        }
        // Same size in and out, so only the pixel format changes; sws_scale returns the output
        // height on success.
        SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, format, SWS_POINT, nullptr,
                                         nullptr, nullptr);
        ok = sws && sws_scale(sws, rgb->data, rgb->linesize, 0, height, frame->data, frame->linesize) == height;
        sws_freeContext(sws);
    }
    // The nullptr frame flushes the encoder, and only the first packet received is written.
    ok = ok && avcodec_send_frame(ctx, frame) >= 0 && avcodec_send_frame(ctx, nullptr) >= 0 &&
         avcodec_receive_packet(ctx, packet) >= 0;
    if (ok) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(packet->data), packet->size);
        ok = static_cast<bool>(out);
    }
    // Cleanup runs on success and failure alike after allocation.
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&rgb);
    avcodec_free_context(&ctx);
    return ok;
}

namespace {

struct JpegError {
    // mgr must stay the first member: cinfo->err points at it, and OnJpegError casts that pointer
    // back to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr cinfo)
{
    // Replaces libjpeg's default error_exit, which exits the process; control goes back to the
    // setjmp in ReadJpeg.
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

}  // namespace

bool ReadJpeg(const std::string& path, JpegInfo* info)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = OnJpegError;
    // Declared before setjmp, so a longjmp back does not skip its destructor.
    std::vector<std::uint8_t> row;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // Bytes per output row, e.g. 300 pixels of 3 components give 900.
    row.resize(static_cast<std::size_t>(cinfo.output_width) * static_cast<std::size_t>(cinfo.output_components));
    bool grey = true;
    int red = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        // Only 3-component output is examined, so a greyscale JPEG keeps grey true and red 0. Up
        // to 2 levels of difference between channels still count as grey; red means R > 160 with G
        // and B < 90.
        for (std::size_t i = 0; cinfo.output_components == 3 && i + 2 < row.size(); i += 3) {
            if (std::abs(row[i] - row[i + 1]) > 2 || std::abs(row[i + 1] - row[i + 2]) > 2)
                grey = false;
            if (row[i] > 160 && row[i + 1] < 90 && row[i + 2] < 90)
                ++red;
        }
    }
    info->grey = grey;
    info->red = red;
    info->width = static_cast<int>(cinfo.output_width);
    info->height = static_cast<int>(cinfo.output_height);
    // The file's component count, not output_components.
    info->components = cinfo.num_components;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return true;
}

}  // namespace doccorpus
