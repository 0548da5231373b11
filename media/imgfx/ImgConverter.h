#pragma once
// Colour-space converter of the image-filter library: one frame of a source format into
// a destination format of the same size, through libswscale; a plain copy when both
// formats have the same compression and bit count.

#include "media/imgfx/BitmapInfo.h"
#include "media/imgfx/FrameScaler.h"
#include "media/imgfx/ImgFxObject.h"

class CImgConverter : public CImgFxObject {
public:
    CImgConverter() = default;
    CImgConverter(const CImgConverter&) = delete;
    CImgConverter& operator=(const CImgConverter&) = delete;

    // Prepares src -> dst for frames of the source's size. False when libswscale has no
    // conversion between the two (Convert then does nothing).
    bool Init(const BITMAPINFOHEADER& src, const BITMAPINFOHEADER& dst);
    // length: bytes at src. Returns false when nothing was written.
    bool Convert(const BYTE* src, int length, BYTE* dst);

    const BITMAPINFOHEADER& Source() const { return m_src; }
    const BITMAPINFOHEADER& Destination() const { return m_dst; }

private:
    CFrameScaler m_scaler;
    bool m_ready = false;
    BITMAPINFOHEADER m_src{};
    BITMAPINFOHEADER m_dst{};
    bool m_copy = false;
};
