#pragma once
// How a frame of a given format lies in memory, in the terms libswscale, libpostproc and
// libavcodec take: pixel format, plane pointers and strides. Pointers always walk the
// picture from its top row: a bottom-up RGB frame is described from its last memory row
// with negative strides, so converting RGB to YUV keeps the picture upright.

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "media/imgfx/BitmapInfo.h"

struct AVFrame;

struct FramePlanes {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    BYTE* data[4] = {};
    int linesize[4] = {};
};

// The libav pixel format of a frame format, AV_PIX_FMT_NONE when the engine has none.
// YV12 and YVU9 map onto their U-first twins; FramePlanesOf swaps the planes.
AVPixelFormat PixelFormatOf(const BITMAPINFOHEADER& bi);

// Bytes that FramePlanesOf reaches for a frame of this format, 0 when unsupported
// (packed 4:2:2 of an odd width included).
std::int64_t FramePlanesBytes(const BITMAPINFOHEADER& bi);

// Describes the frame at base; false for an unsupported format or a size it cannot hold.
bool FramePlanesOf(const BITMAPINFOHEADER& bi, const BYTE* base, FramePlanes* planes);

// Describes a frame of FFmpeg's (its format, planes and strides).
FramePlanes FramePlanesOfFrame(const AVFrame& frame);

// Turns a description upside down: each plane starts at its last row and walks upwards.
void FlipPlanes(FramePlanes* planes, int height);
