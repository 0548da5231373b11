/*
 * Translates between V4L2 pixel formats and the capture chain's compression codes through one
 * table. It also asks a device for its formats and frame sizes to build the capability list, using
 * FromV4l2PixelFormat to drop formats the chain cannot use.
 */
#include "media/devices/V4l2Formats.h"

#include <linux/videodev2.h>

#include <cstring>

namespace {

// One row ties a V4L2 pixel format to a compression code and bit count; several rows may share
// either side.
struct Mapping {
    std::uint32_t pixelFormat;
    DWORD compression;
    WORD bitCount;
};

// First match wins in both directions.
const Mapping kMappings[] = {
    {V4L2_PIX_FMT_YUYV, kFourCC_YUY2, 16},   {V4L2_PIX_FMT_YUYV, kFourCC_YUYV, 16},
    {V4L2_PIX_FMT_UYVY, kFourCC_UYVY, 16},   {V4L2_PIX_FMT_YUV420, kFourCC_I420, 12},
    {V4L2_PIX_FMT_YUV420, kFourCC_IYUV, 12}, {V4L2_PIX_FMT_YUV420, kFourCC_IYUV, 16},
    {V4L2_PIX_FMT_YVU420, kFourCC_YV12, 12}, {V4L2_PIX_FMT_BGR24, BI_RGB, 24},
    {V4L2_PIX_FMT_XBGR32, BI_RGB, 32},       {V4L2_PIX_FMT_BGR32, BI_RGB, 32},
    {V4L2_PIX_FMT_MJPEG, kFourCC_MJPG, 24},  {V4L2_PIX_FMT_JPEG, kFourCC_MJPG, 24},
};

}  // namespace

bool FromV4l2PixelFormat(std::uint32_t pixelFormat, DWORD* compression, WORD* bitCount)
{
    // Scans in table order, so YUYV maps to YUY2 and YUV420 to I420 at 12 bits.
    for (const auto& m : kMappings)
        if (m.pixelFormat == pixelFormat) {
            *compression = m.compression;
            *bitCount = m.bitCount;
            return true;
        }
    return false;
}

std::uint32_t ToV4l2PixelFormat(DWORD compression, WORD bitCount)
{
    // The bit count only decides among BI_RGB rows: BI_RGB with 32 gives XBGR32, the first 32-bit
    // row, while IYUV gives YUV420 whatever the count.
    for (const auto& m : kMappings)
        if (m.compression == compression && (compression != BI_RGB || m.bitCount == bitCount))
            return m.pixelFormat;
    return 0;
}

std::vector<CaptureCap> ReadDeviceCaps(IV4l2Io& io, int fd)
{
    std::vector<CaptureCap> caps;
    // At most 64 formats; the first failing VIDIOC_ENUM_FMT ends the list.
    for (std::uint32_t i = 0; i < 64; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.Ioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0)
            break;
        DWORD compression = 0;
        WORD bits = 0;
        // Formats with no compression code are skipped, so their sizes are never asked for.
        if (!FromV4l2PixelFormat(desc.pixelformat, &compression, &bits))
            continue;
        for (std::uint32_t s = 0; s < 256; ++s) {
            v4l2_frmsizeenum size{};
            size.index = s;
            size.pixel_format = desc.pixelformat;
            if (io.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                caps.push_back(CaptureCap::Fixed(compression, bits, static_cast<int>(size.discrete.width),
                                                 static_cast<int>(size.discrete.height)));
                continue;
            }
            // A stepwise or continuous answer describes every size at index 0, so it becomes one
            // Range cap and ends the size loop; continuous ranges get step 1.
            const auto& r = size.stepwise;
            const bool continuous = size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS;
            caps.push_back(CaptureCap::Range(
                compression, bits, static_cast<int>(r.min_width), static_cast<int>(r.min_height),
                static_cast<int>(r.max_width), static_cast<int>(r.max_height),
                continuous ? 1 : static_cast<int>(r.step_width), continuous ? 1 : static_cast<int>(r.step_height)));
            break;
        }
    }
    return caps;
}
