/*
 * Decodes one picture into packed RGB24 and writes it as JPEG. DecodePicture picks the demuxer and
 * codec from the file's first bytes and opens the file through FFmpeg with only the file protocol,
 * that demuxer and that decoder allowed. It checks the stream's size against kMaxPixels, decodes
 * the first frame, converts it with libswscale and copies it into DecodedPicture::rgb without row
 * padding. EncodePictureAsJpeg then compresses that buffer with libjpeg into target plus ".part"
 * and renames it onto target, removing the partial file on any failure.
 */
#include "docconv/PictureEncoder.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "common/AvBuffer.h"
#include "common/TraceLog.h"

namespace qv::doc {

namespace {

// Pairs the demuxer name that is forced on FFmpeg with the codec the stream must carry;
// SniffPicture hands out pointers to its own static instances.
struct PictureKind {
    const char* demuxer;
    AVCodecID codec;
};

// The kind by the file's first bytes. FFmpeg is not left to probe: its other demuxers read
// playlists and concat lists that name further files and URLs.
const PictureKind* SniffPicture(const std::string& path)
{
    static const PictureKind kPng{"png_pipe", AV_CODEC_ID_PNG};
    static const PictureKind kBmp{"bmp_pipe", AV_CODEC_ID_BMP};
    static const PictureKind kGif{"gif", AV_CODEC_ID_GIF};
    static const PictureKind kTiff{"tiff_pipe", AV_CODEC_ID_TIFF};
    static const PictureKind kJpeg{"jpeg_pipe", AV_CODEC_ID_MJPEG};
    unsigned char head[8] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    // A short read is no error: each test below first checks n against the length of the signature
    // it compares.
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return &kPng;
    if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return &kGif;
    if (n >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0))
        return &kTiff;
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return &kJpeg;
    if (n >= 2 && head[0] == 'B' && head[1] == 'M')
        return &kBmp;
    // Anything else, including an empty file, yields nullptr and DecodePicture refuses it.
    return nullptr;
}

// The picture file itself and nothing else: no protocol but the file, no other demuxer or
// decoder than the kind's own.
AVFormatContext* OpenPicture(const std::string& path, const PictureKind& kind)
{
    const AVInputFormat* demuxer = av_find_input_format(kind.demuxer);
    if (!demuxer)
        return nullptr;
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return nullptr;
    // When no decoder exists for the codec the codec whitelist is left unset; DecodePicture then
    // fails at its own avcodec_find_decoder.
    const AVCodec* decoder = avcodec_find_decoder(kind.codec);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kind.demuxer, 0);
    if (decoder)
        av_dict_set(&options, "codec_whitelist", decoder->name, 0);
    // "file:" keeps a colon in the path from naming a protocol.
    const std::string url = "file:" + path;
    // On failure avformat_open_input frees the context, so only a success returns it; options
    // entries it did not use are freed next.
    const int r = avformat_open_input(&format, url.c_str(), demuxer, &options);
    av_dict_free(&options);
    return r < 0 ? nullptr : format;
}

}  // namespace

bool DecodePicture(const std::string& path, DecodedPicture* out)
{
    const PictureKind* kind = SniffPicture(path);
    if (!kind) {
        g_TraceLog.Write("DecodePicture: %s is no PNG, BMP, GIF, TIFF or JPEG picture\n", path.c_str());
        return false;
    }
    AVFormatContext* format = OpenPicture(path, *kind);
    if (!format)
        return false;
    bool ok = false;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    // do/while(false) lets each failed step break to the single cleanup below, which frees every
    // object whether or not it was made; the FFmpeg free functions accept null.
    do {
        if (avformat_find_stream_info(format, nullptr) < 0)
            break;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0)
            break;
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        // A stream whose codec differs from the one the first bytes named is refused.
        if (par->codec_id != kind->codec)
            break;
        // The product is taken in 64 bits so that, say, 65536 x 65536 (4294967296 pixels) cannot
        // overflow int; it exceeds kMaxPixels (67108864) and is refused before any frame is
        // decoded.
        if (par->width <= 0 || par->height <= 0 || static_cast<std::int64_t>(par->width) * par->height > kMaxPixels) {
            g_TraceLog.Write("EncodePictureAsJpeg: %s is %dx%d, refused\n", path.c_str(), par->width, par->height);
            break;
        }
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        if (!decoder || !(codec = avcodec_alloc_context3(decoder)))
            break;
        if (avcodec_parameters_to_context(codec, par) < 0 || avcodec_open2(codec, decoder, nullptr) < 0)
            break;
        bool got = false;
        // Packets are fed until one frame comes out; packets of other streams are dropped, and
        // each packet is unreferenced so the one AVPacket is reused.
        while (!got && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) {
                got = avcodec_receive_frame(codec, frame) == 0;
            }
            av_packet_unref(packet);
        }
        // Sending nullptr flushes the decoder, for decoders that hold a frame back until the input
        // ends.
        if (!got && avcodec_send_packet(codec, nullptr) >= 0)
            got = avcodec_receive_frame(codec, frame) == 0;
        // A frame whose size differs from the checked parameters is refused, so the pixel limit
        // also holds for what was decoded.
        if (!got || frame->width != par->width || frame->height != par->height)
            break;
        // Width and height are the same in and out, so the scaler only converts the pixel format
        // to RGB24.
        scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                                frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler)
            break;
        // libswscale writes rows of its own width and past the last one; the picture alone
        // is kept, its rows packed.
        CAvBuffer rgb;
        if (!rgb.Picture(AV_PIX_FMT_RGB24, frame->width, frame->height) ||
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rgb.Planes(), rgb.Strides()) !=
                frame->height)
            break;
        // With alignment 1 the size is width * 3 * height; 640 x 480 gives 921600 bytes, the
        // packed layout DecodedPicture documents.
        const int bytes = av_image_get_buffer_size(AV_PIX_FMT_RGB24, frame->width, frame->height, 1);
        out->rgb.resize(static_cast<std::size_t>(bytes));
        out->width = frame->width;
        out->height = frame->height;
        ok = av_image_copy_to_buffer(out->rgb.data(), bytes, rgb.Planes(), rgb.Strides(), AV_PIX_FMT_RGB24,
                                     frame->width, frame->height, 1) == bytes;
    } while (false);
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return ok;
}

namespace {

// Compresses the packed RGB rows top to bottom into a new file at path; the standard libjpeg error
// manager is used, whose fatal-error handler exits the process instead of returning here.
bool WriteJpeg(const DecodedPicture& picture, const std::string& path, int quality)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space to choose the JPEG colour space, so it must follow
    // it; the quality then replaces the default tables, TRUE keeping them baseline-compatible.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Row r starts at byte r * width * 3; for width 100, row 2 starts at byte 600. The
        // const_cast only fits libjpeg's signature, which reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(picture.rgb.data() + static_cast<std::size_t>(cinfo.next_scanline) *
                                                                     static_cast<std::size_t>(picture.width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Write errors are caught both by the stream's error flag and by fclose, which flushes the
    // buffered tail.
    const bool written = std::ferror(file) == 0;
    return std::fclose(file) == 0 && written;
}

}  // namespace

bool EncodePictureAsJpeg(const std::string& source, const std::string& target, int quality)
{
    DecodedPicture picture;
    if (!DecodePicture(source, &picture))
        return false;
    // The JPEG is written under a name beside target and renamed onto it, so target never holds a
    // half-written file; rename replaces an existing target.
    const std::string part = target + ".part";
    if (!WriteJpeg(picture, part, quality) || std::rename(part.c_str(), target.c_str()) != 0) {
        // Removes the partial file whether writing or renaming failed; when nothing was created
        // the unlink error is ignored.
        unlink(part.c_str());
        return false;
    }
    return true;
}

}  // namespace qv::doc
