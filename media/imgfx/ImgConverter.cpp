/*
 * Converts one frame between two formats at the source's size. Init chooses a byte copy or a
 * prepared libswscale path, and Convert does nothing until Init has succeeded.
 */
#include "media/imgfx/ImgConverter.h"

#include <algorithm>

#include "media/imgfx/FramePlanes.h"
#include "media/imgfx/ImgFx.h"

bool CImgConverter::Init(const BITMAPINFOHEADER& src, const BITMAPINFOHEADER& dst)
{
    m_src = src;
    m_dst = dst;
    // The copy path is chosen from compression and bit count alone.
    m_copy = src.biCompression == dst.biCompression && src.biBitCount == dst.biBitCount;
    m_ready = false;
    const AVPixelFormat from = PixelFormatOf(src);
    const AVPixelFormat to = PixelFormatOf(dst);
    const int w = src.biWidth;
    const int h = AbsHeight(src);
    BITMAPINFOHEADER out = dst;
    out.biWidth = w;
    out.biHeight = h;
    if (FramePlanesBytes(src) <= 0 || FramePlanesBytes(out) <= 0)
        return false;
    m_ready = m_scaler.Prepare(from, to, w, h);
    return m_ready;
}

bool CImgConverter::Convert(const BYTE* src, int length, BYTE* dst)
{
    if (!m_ready || !src || !dst || length <= 0)
        return false;
    if (m_copy) {
        // Same layout: the frame as it stands, never more than the destination holds.
        const std::int64_t room = FramePlanesBytes(m_dst);
        ImgFx_FastCopy(dst, src, static_cast<unsigned>(std::min<std::int64_t>(length, room)));
        return true;
    }
    BITMAPINFOHEADER out = m_dst;
    out.biWidth = m_src.biWidth;
    // The destination is described at the source's size, keeping the sign of its own height, so a
    // top-down destination stays top-down.
    out.biHeight = m_dst.biHeight < 0 ? -AbsHeight(m_src) : AbsHeight(m_src);
    // The input must cover the whole source frame before its planes are described.
    if (length < FramePlanesBytes(m_src))
        return false;
    FramePlanes in, to;
    if (!FramePlanesOf(m_src, src, &in) || !FramePlanesOf(out, dst, &to))
        return false;
    return m_scaler.Scale(in, to, m_src.biWidth, AbsHeight(m_src));
}
