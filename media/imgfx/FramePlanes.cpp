/*
 * Maps a BITMAPINFOHEADER onto a libav pixel format and describes where each plane of such a frame
 * starts and how its rows step, without copying pixels. FramePlanesBytes and FramePlanesOf both
 * pass through Describable, so a format is either sized and described by both or refused by both.
 */
#include "media/imgfx/FramePlanes.h"

#include <algorithm>
#include <utility>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

AVPixelFormat PixelFormatOf(const BITMAPINFOHEADER& bi)
{
    switch (bi.biCompression) {
    case BI_RGB:
        switch (bi.biBitCount) {
        case 16: return AV_PIX_FMT_RGB555LE;
        case 24: return AV_PIX_FMT_BGR24;
        case 32: return AV_PIX_FMT_BGR0;
        default: return AV_PIX_FMT_NONE;
        }
    // Only 16-bit bitfields are known, read as 565.
    case BI_BITFIELDS: return bi.biBitCount == 16 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_NONE;
    case kFourCC_YUY2:
    case kFourCC_YUYV: return AV_PIX_FMT_YUYV422;
    case kFourCC_YVYU: return AV_PIX_FMT_YVYU422;
    case kFourCC_UYVY: return AV_PIX_FMT_UYVY422;
    case kFourCC_I420:
    case kFourCC_IYUV:
    case kFourCC_YV12: return AV_PIX_FMT_YUV420P;
    case kFourCC_NV12: return AV_PIX_FMT_NV12;
    case kFourCC_YVU9: return AV_PIX_FMT_YUV410P;
    default: return AV_PIX_FMT_NONE;
    }
}

namespace {

// Formats and sizes the converters can take: libswscale writes packed 4:2:2 in whole
// pixel pairs, one byte pair past an odd-width row.
bool Describable(AVPixelFormat format, int w, int h)
{
    if (format == AV_PIX_FMT_NONE || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return false;
    const bool packed422 = format == AV_PIX_FMT_YUYV422 || format == AV_PIX_FMT_UYVY422 || format == AV_PIX_FMT_YVYU422;
    // Packed 4:2:2 of an odd width is refused.
    return !(packed422 && (w & 1));
}

}  // namespace

std::int64_t FramePlanesBytes(const BITMAPINFOHEADER& bi)
{
    const AVPixelFormat format = PixelFormatOf(bi);
    const int w = bi.biWidth;
    const int h = AbsHeight(bi);
    if (!Describable(format, w, h))
        return 0;
    if (IsRgbFormat(bi))
        return DibStride(w, bi.biBitCount) * h;
    // Align 1 packs the planes with no row padding, e.g. 640 x 480 I420 takes 640*480 +
    // 2*(320*240) = 460800 bytes.
    const int size = av_image_get_buffer_size(format, w, h, 1);
    return size < 0 ? 0 : size;
}

bool FramePlanesOf(const BITMAPINFOHEADER& bi, const BYTE* base, FramePlanes* planes)
{
    *planes = FramePlanes{};
    const AVPixelFormat format = PixelFormatOf(bi);
    const int w = bi.biWidth;
    const int h = AbsHeight(bi);
    if (!Describable(format, w, h))
        return false;
    BYTE* p = const_cast<BYTE*>(base);
    planes->format = format;
    if (IsRgbFormat(bi)) {
        const int stride = static_cast<int>(DibStride(w, bi.biBitCount));
        if (bi.biHeight > 0) {
            // A bottom-up frame's top picture row is its last memory row. For example, width 100
            // at 24 bits gives stride 300, so at height 10 data[0] starts 2700 bytes in and steps
            // back 300 bytes a row.
            planes->data[0] = p + static_cast<std::ptrdiff_t>(stride) * (h - 1);
            planes->linesize[0] = -stride;
        } else {
            planes->data[0] = p;
            planes->linesize[0] = stride;
        }
        return true;
    }
    if (av_image_fill_linesizes(planes->linesize, format, w) < 0)
        return false;
    if (av_image_fill_pointers(planes->data, format, h, p, planes->linesize) < 0)
        return false;
    // These formats store V before U; swapping pointers and strides lets the U-first libav format
    // read them.
    if (bi.biCompression == kFourCC_YV12 || bi.biCompression == kFourCC_YVU9) {
        std::swap(planes->data[1], planes->data[2]);
        std::swap(planes->linesize[1], planes->linesize[2]);
    }
    return true;
}

FramePlanes FramePlanesOfFrame(const AVFrame& frame)
{
    FramePlanes planes;
    planes.format = static_cast<AVPixelFormat>(frame.format);
    std::copy_n(frame.data, 4, planes.data);
    std::copy_n(frame.linesize, 4, planes.linesize);
    return planes;
}

void FlipPlanes(FramePlanes* planes, int height)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(planes->format);
    if (!desc)
        return;
    for (int p = 0; p < 4 && planes->data[p]; ++p) {
        // Only planes 1 and 2 are vertically subsampled, rounding up: height 5 with log2_chroma_h
        // 1 gives 3 rows. The loop stops at the first null plane, so NV12 flips two.
        const int rows = (p == 1 || p == 2) ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        planes->data[p] += static_cast<std::ptrdiff_t>(planes->linesize[p]) * (rows - 1);
        planes->linesize[p] = -planes->linesize[p];
    }
}
