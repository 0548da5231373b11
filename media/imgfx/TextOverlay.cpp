/*
 * Stamps a caption mask, rendered by the shared caption font, into frames by setting every masked
 * pixel to one fixed colour in the frame's layout. SetFormat and SetText may come in either order.
 * Once both have run, Place records or reapplies the caption's relative position.
 */
#include "media/imgfx/TextOverlay.h"

#include <cstring>

namespace {

// The caption colour, a fixed blue, as each layout stores it.
constexpr BYTE kLumaBlue = 35;
constexpr BYTE kUBlue = 237;
constexpr BYTE kVBlue = 110;
constexpr BYTE kRgb16Blue[2] = {0xFF, 0x00};
constexpr BYTE kRgb24Blue[3] = {255, 0, 0};
constexpr BYTE kRgb32Blue[4] = {255, 0, 0, 0};

}  // namespace

int CTextOverlay::SetFormat(const BITMAPINFOHEADER& format)
{
    m_format = format;
    m_formatKnown = true;
    m_stampable = StampLayoutOf(format, &m_layout);
    Place();
    return m_stampable ? 1 : 0;
}

void CTextOverlay::Render(const char* text)
{
    // A null text clears the mask, so Draw stamps nothing.
    m_mask = text ? CCaptionFont::Instance().Render(text) : TextMask{};
}

int CTextOverlay::SetText(const char* text, int x, int y)
{
    Render(text);
    m_x = x;
    m_y = y;
    m_positionKnown = true;
    Place();
    return m_mask.bits.empty() ? 0 : 1;
}

int CTextOverlay::SetTextString(const char* text)
{
    Render(text);
    // Place is not called, so the position is not re-clamped to the new mask size here.
    return m_mask.bits.empty() ? 0 : 1;
}

void CTextOverlay::Place()
{
    if (!m_formatKnown || !m_positionKnown)
        return;
    ApplyRelativePosition(m_format.biWidth, m_mask.width, &m_x, &m_relX);
    ApplyRelativePosition(AbsHeight(m_format), m_mask.height, &m_y, &m_relY);
}

int CTextOverlay::Draw(BYTE* frame, int length) const
{
    if (!m_stampable || m_mask.bits.empty() || !frame || length < m_layout.frameBytes)
        return 0;
    const StampLayout& l = m_layout;
    const StampRect r = ClampStamp(l.width, l.height, m_mask.width, m_mask.height, m_x, m_y);
    // RGB layouts of 2, 3 and 4 bytes each get their own pattern.
    const BYTE* rgb = l.pixelBytes == 2 ? kRgb16Blue : l.pixelBytes == 3 ? kRgb24Blue : kRgb32Blue;
    for (int row = 0; row < r.height; ++row) {
        // Mask row `row` lands on picture row r.y + row. A cut-off caption loses its right and
        // bottom parts.
        const BYTE* mask = &m_mask.bits[static_cast<size_t>(row) * m_mask.width];
        for (int col = 0; col < r.width; ++col) {
            if (!mask[col])
                continue;
            const int x = r.x + col;
            BYTE* p = frame + l.Offset(x, r.y + row);
            if (!l.packedYuv) {
                std::memcpy(p, rgb, l.pixelBytes);
                continue;
            }
            // A pixel's word holds its luma and one chroma of the pair: U for the even
            // pixel, V for the odd one.
            const BYTE chroma = (x & 1) ? kVBlue : kUBlue;
            // UYVY puts the chroma first; YUY2 puts the luma first.
            if (l.uyvy) {
                p[0] = chroma;
                p[1] = kLumaBlue;
            } else {
                p[0] = kLumaBlue;
                p[1] = chroma;
            }
        }
    }
    return 1;
}
