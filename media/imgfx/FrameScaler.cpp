#include "media/imgfx/FrameScaler.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kBlock = 32;  // widths libswscale writes exactly

// A padded copy's planes, laid out in memory that takes what libswscale reads and writes
// past its rows, two spare rows below.
bool PaddedPlanes(AVPixelFormat format, int w, int h, CAvBuffer* buffer, FramePlanes* planes)
{
    if (!buffer->Picture(format, w, h + 2))
        return false;
    planes->format = format;
    for (int p = 0; p < 4; ++p) {
        planes->data[p] = buffer->Planes()[p];
        planes->linesize[p] = buffer->Strides()[p];
    }
    return true;
}

void CopyPicture(const FramePlanes& from, const FramePlanes& to, int w, int h)
{
    const uint8_t* src[4] = {from.data[0], from.data[1], from.data[2], from.data[3]};
    uint8_t* dst[4] = {to.data[0], to.data[1], to.data[2], to.data[3]};
    int dstLines[4] = {to.linesize[0], to.linesize[1], to.linesize[2], to.linesize[3]};
    av_image_copy(dst, dstLines, src, from.linesize, from.format, w, h);
}

}  // namespace

CFrameScaler::~CFrameScaler()
{
    sws_freeContext(m_sws);
}

bool CFrameScaler::Prepare(AVPixelFormat from, AVPixelFormat to, int w, int h)
{
    // Compared here: libswscale's own cache check misses some formats it rewrites inside
    // and would rebuild the context for every frame.
    if (m_sws && from == m_from && to == m_to && w == m_width && h == m_height)
        return true;
    sws_freeContext(m_sws);
    m_sws = sws_getContext(w, h, from, w, h, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m_from = from, m_to = to, m_width = w, m_height = h;
    return m_sws != nullptr;
}

bool CFrameScaler::Scale(const FramePlanes& src, const FramePlanes& dst, int w, int h)
{
    if (!Prepare(src.format, dst.format, w, h))
        return false;
    if (w % kBlock == 0) {
        sws_scale(m_sws, src.data, src.linesize, 0, h, dst.data, dst.linesize);
        return true;
    }
    FramePlanes in, out;
    if (!PaddedPlanes(src.format, w, h, &m_srcPad, &in) || !PaddedPlanes(dst.format, w, h, &m_dstPad, &out))
        return false;
    CopyPicture(src, in, w, h);
    sws_scale(m_sws, in.data, in.linesize, 0, h, out.data, out.linesize);
    CopyPicture(out, dst, w, h);
    return true;
}
