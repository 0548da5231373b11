#include "media/imgfx/FrameScaler.h"

#include <span>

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
    // The caller's source has no slack behind it: its last rows are read from a copy.
    CAvBuffer::Slice slices[2];
    const int n = m_srcEnd.Source(src.format, w, h, src.data, src.linesize, slices);
    FramePlanes out = dst;
    if (n == 0 || (w % kBlock != 0 && !PaddedPlanes(dst.format, w, h, &m_dstPad, &out)))
        return false;
    for (const CAvBuffer::Slice& s : std::span(slices, static_cast<std::size_t>(n)))
        sws_scale(m_sws, s.planes, s.strides, s.y, s.rows, out.data, out.linesize);
    if (w % kBlock != 0)
        CopyPicture(out, dst, w, h);
    return true;
}
