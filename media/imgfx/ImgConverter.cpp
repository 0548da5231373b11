#include "media/imgfx/ImgConverter.h"

#include <algorithm>

extern "C" {
#include <libswscale/swscale.h>
}

#include "media/imgfx/FramePlanes.h"
#include "media/imgfx/ImgFx.h"

CImgConverter::~CImgConverter() { sws_freeContext(m_sws); }

bool CImgConverter::Init(const BITMAPINFOHEADER& src, const BITMAPINFOHEADER& dst)
{
    m_src = src;
    m_dst = dst;
    m_copy = src.biCompression == dst.biCompression && src.biBitCount == dst.biBitCount;
    sws_freeContext(m_sws);
    m_sws = nullptr;
    const AVPixelFormat from = PixelFormatOf(src);
    const AVPixelFormat to = PixelFormatOf(dst);
    const int w = src.biWidth;
    const int h = AbsHeight(src);
    if (from == AV_PIX_FMT_NONE || to == AV_PIX_FMT_NONE || w <= 0 || h <= 0) return false;
    m_sws = sws_getContext(w, h, from, w, h, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
    return m_sws != nullptr;
}

bool CImgConverter::Convert(const BYTE* src, int length, BYTE* dst)
{
    if (!m_sws || !src || !dst || length <= 0) return false;
    if (m_copy) {
        // Same layout: the frame as it stands, never more than the destination holds.
        const std::int64_t room = FramePlanesBytes(m_dst);
        ImgFx_FastCopy(dst, src, static_cast<unsigned>(std::min<std::int64_t>(length, room)));
        return true;
    }
    BITMAPINFOHEADER out = m_dst;
    out.biWidth = m_src.biWidth;
    out.biHeight = m_dst.biHeight < 0 ? -AbsHeight(m_src) : AbsHeight(m_src);
    if (length < FramePlanesBytes(m_src)) return false;
    FramePlanes in, to;
    if (!FramePlanesOf(m_src, src, &in) || !FramePlanesOf(out, dst, &to)) return false;
    sws_scale(m_sws, in.data, in.linesize, 0, AbsHeight(m_src), to.data, to.linesize);
    return true;
}
