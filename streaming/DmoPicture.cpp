/*
 * Works out where a raw picture's bytes lie for a colour code and size, and moves pictures between
 * that layout and libavutil planes. Set looks up the colour row and pixel format and computes the
 * stride and byte counts. Layout, shared by Planes and CopyFrom, gives each plane's start and row
 * step, with negative steps for bottom-up RGB.
 */
#include "streaming/DmoPicture.h"

#include <algorithm>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

struct PixelFormatRow {
    DWORD colour;
    AVPixelFormat format;
};

// How libavutil reads each colour code's bytes. Windows' 16-bit RGB is little-endian;
// its 24- and 32-bit RGB keep blue first.
constexpr PixelFormatRow kPixelFormats[] = {
    {kColourIYUV, AV_PIX_FMT_YUV420P},    {kColourI420, AV_PIX_FMT_YUV420P}, {kColourYV12, AV_PIX_FMT_YUV420P},
    {kColourYUY2, AV_PIX_FMT_YUYV422},    {kColourYUYV, AV_PIX_FMT_YUYV422}, {kColourUYVY, AV_PIX_FMT_UYVY422},
    {kColourYVU9, AV_PIX_FMT_YUV410P},    {kColourRGB8, AV_PIX_FMT_RGB8},    {kColourRGB555, AV_PIX_FMT_RGB555LE},
    {kColourRGB565, AV_PIX_FMT_RGB565LE}, {kColourRGB24, AV_PIX_FMT_BGR24},  {kColourRGB32, AV_PIX_FMT_BGRA},
};

}  // namespace

bool CDmoPicture::Set(DWORD colour, int width, int height)
{
    m_colour = FindColour(colour);
    if (m_colour == nullptr || width <= 0 || height <= 0)
        return false;
    const auto row = std::find_if(std::begin(kPixelFormats), std::end(kPixelFormats),
                                  [colour](const PixelFormatRow& r) { return r.colour == colour; });
    // Every code of the colour table has a row here, so once FindColour has succeeded the search
    // finds one.
    const auto format = row->format;
    m_format = format;
    m_width = width;
    m_height = height;
    // RGB codes carry FourCC 0 and are stored bottom-up.
    m_bottomUp = m_colour->fourCC == 0;
    m_swapChroma = colour == kColourYV12 || colour == kColourYVU9;
    const bool planar = (av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_PLANAR) != 0;
    const std::int64_t rowBytes = DibStride(width, m_colour->bits);
    const std::int64_t rows = rowBytes * height;
    // Planar pictures count unpadded planes at alignment 1, so I420 at 640 x 480 takes 640 * 480 *
    // 1.5 = 460,800 bytes; packed pictures count padded rows.
    const std::int64_t data = planar ? av_image_get_buffer_size(format, width, height, 1) : rows;
    if (data < 0 || rows > std::numeric_limits<std::int32_t>::max())
        return false;
    m_stride = static_cast<DWORD>(planar ? width : rowBytes);
    m_dataBytes = static_cast<DWORD>(data);
    m_imageBytes = static_cast<DWORD>(std::max(rows, data));
    return true;
}

void CDmoPicture::Layout(std::size_t offsets[4], int linesize[4]) const
{
    const auto format = static_cast<AVPixelFormat>(m_format);
    std::fill_n(offsets, 4, 0);
    std::fill_n(linesize, 4, 0);
    if (av_pix_fmt_count_planes(format) == 1) {
        const int stride = static_cast<int>(m_stride);
        // A bottom-up picture starts at its last row and steps back: stride 12 and height 4 give
        // offset 36 and linesize -12.
        offsets[0] = m_bottomUp ? static_cast<std::size_t>(stride) * static_cast<std::size_t>(m_height - 1) : 0;
        linesize[0] = m_bottomUp ? -stride : stride;
        return;
    }
    av_image_fill_linesizes(linesize, format, m_width);
    const std::ptrdiff_t lines[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    std::size_t sizes[4] = {};
    // Plane sizes at alignment 1 make consecutive offsets; a plane with linesize 0 gets no pointer
    // from Planes.
    av_image_fill_plane_sizes(sizes, format, m_height, lines);
    for (int i = 1; i < 4; ++i)
        offsets[i] = offsets[i - 1] + sizes[i - 1];
    if (m_swapChroma)
        std::swap(offsets[1], offsets[2]);
}

void CDmoPicture::Planes(const BYTE* picture, const std::uint8_t* data[4], int linesize[4]) const
{
    std::size_t offsets[4];
    Layout(offsets, linesize);
    for (int i = 0; i < 4; ++i)
        data[i] = linesize[i] != 0 ? picture + offsets[i] : nullptr;
}

void CDmoPicture::CopyFrom(const std::uint8_t* const planes[4], const int strides[4], BYTE* picture) const
{
    const auto format = static_cast<AVPixelFormat>(m_format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    std::size_t offsets[4];
    int linesize[4];
    Layout(offsets, linesize);
    for (int i = 0; i < av_pix_fmt_count_planes(format); ++i) {
        // Chroma rows round up: height 5 with log2_chroma_h 1 gives -((-5) >> 1) = 3.
        const int rows = i == 0 ? m_height : -((-m_height) >> desc->log2_chroma_h);
        const int bytes = av_image_get_linesize(format, m_width, i);
        BYTE* dst = picture + offsets[i];
        // Each row copies only the plane's pixel bytes, skipping any padding in the source
        // strides; a negative linesize fills a bottom-up picture from its last row.
        for (int y = 0; y < rows; ++y, dst += linesize[i])
            std::memcpy(dst, planes[i] + static_cast<std::ptrdiff_t>(y) * strides[i], static_cast<std::size_t>(bytes));
    }
}
