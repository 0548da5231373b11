#pragma once
// libswscale between two frame layouts of one size, safe for any width: libswscale's
// vector code writes whole blocks of pixels, past the end of a row whose width is not a
// multiple of its block. Rows of such widths are written into a padded buffer of our own
// and copied out; the usual sizes (multiples of 32 pixels) are written in place. The
// source's last rows are read from a padded copy (libswscale reads past a row's end too).

#include "common/AvBuffer.h"
#include "media/imgfx/FramePlanes.h"

struct SwsContext;

class CFrameScaler {
public:
    CFrameScaler() = default;
    ~CFrameScaler();
    CFrameScaler(const CFrameScaler&) = delete;
    CFrameScaler& operator=(const CFrameScaler&) = delete;

    // Converts a w x h picture from src to dst; false when libswscale has no such path.
    bool Scale(const FramePlanes& src, const FramePlanes& dst, int w, int h);
    // Prepares the conversion ahead of the first frame; false as above.
    bool Prepare(AVPixelFormat from, AVPixelFormat to, int w, int h);

private:
    SwsContext* m_sws = nullptr;
    AVPixelFormat m_from = AV_PIX_FMT_NONE;  // what m_sws was made for
    AVPixelFormat m_to = AV_PIX_FMT_NONE;
    int m_width = 0;
    int m_height = 0;
    CAvBuffer m_srcEnd;
    CAvBuffer m_dstPad;
};
