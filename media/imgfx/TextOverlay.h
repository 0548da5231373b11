#pragma once
// A caption stamped into frames: the text is rendered once into a byte mask (FreeType,
// CCaptionFont); every frame then gets the masked pixels set to a fixed blue. Used by
// one thread at a time.

#include <string>

#include "media/imgfx/BitmapInfo.h"
#include "media/imgfx/CaptionFont.h"
#include "media/imgfx/ImgFxObject.h"
#include "media/imgfx/OverlayStamp.h"

class CTextOverlay : public CImgFxObject {
public:
    // Stores the format, re-places the text, picks the stamping for the format. Returns
    // 1 when frames of the format can be stamped.
    int SetFormat(const BITMAPINFOHEADER& format);
    // Renders the text and sets the position (pixels from the picture's top-left).
    int SetText(const char* text, int x, int y);
    // Renders the text; the position stays.
    int SetTextString(const char* text);
    // Stamps into a frame of the current format; 0 when nothing could be stamped.
    int Draw(BYTE* frame, int length) const;

    const TextMask& Mask() const { return m_mask; }
    int X() const { return m_x; }
    int Y() const { return m_y; }

private:
    void Render(const char* text);
    void Place();

    TextMask m_mask;
    BITMAPINFOHEADER m_format{};
    StampLayout m_layout;
    bool m_stampable = false;
    int m_x = 0;
    int m_y = 0;
    bool m_positionKnown = false;
    bool m_formatKnown = false;
    float m_relX = 0;
    float m_relY = 0;
};
