/*
 * Loads one skin bitmap and divides it into equal frames along one axis: side by side for a wide
 * picture, stacked for a taller one. GetFrameRect turns a frame index into its source rectangle,
 * DrawFrame blits that rectangle, and Draw copies or stretches parts of the whole picture.
 */
#include "common/ui/SkinImageStrip.h"

#include <QPainter>

#include "common/ui/SkinInfo.h"

CSkinImageStrip::CSkinImageStrip(int skinBitmapId, unsigned frameWidth, unsigned frameHeight, int secondCopy)
    : m_image(LoadSkinBitmap(skinBitmapId)), m_secondCopy(secondCopy)
{
    const unsigned w = static_cast<unsigned>(m_image.width()), h = static_cast<unsigned>(m_image.height());
    m_frameWidth = frameWidth ? frameWidth : w;
    m_frameHeight = frameHeight ? frameHeight : h;
    // A square picture counts as horizontal.
    m_vertical = w < h;
    if (m_image.isNull() || m_frameWidth == 0 || m_frameHeight == 0)
        m_frameCount = 0;
    else
        m_frameCount = static_cast<int>(m_vertical ? h / m_frameHeight : w / m_frameWidth);
}

bool CSkinImageStrip::Draw(QPainter* painter, int x, int y, int width, int height, int srcX, int srcY, bool stretch,
                           bool centre) const
{
    if (!painter || m_image.isNull())
        return false;
    const int bw = m_image.width(), bh = m_image.height();
    if (width == 0)
        width = bw;
    if (height == 0)
        height = bh;
    if (centre) {
        // Centring replaces the given x and y, placing the picture in the middle of the width by
        // height area.
        x = width > bw ? (width - bw) / 2 : 0;
        y = height > bh ? (height - bh) / 2 : 0;
    }
    if (!stretch) {
        painter->drawImage(QPoint(x, y), m_image, QRect(srcX, srcY, width, height));
        return true;
    }
    if (x > 0)
        width = bw;
    if (y > 0)
        height = bh;
    painter->drawImage(QRect(x, y, width, height), m_image, m_image.rect());
    return true;
}

bool CSkinImageStrip::GetFrameRect(QRect* out, int frame, bool withoutOffset, const QPoint* offset) const
{
    if (frame < 0 || frame >= m_frameCount)
        return false;
    const int fw = static_cast<int>(m_frameWidth), fh = static_cast<int>(m_frameHeight);
    // Frames step along x in a horizontal strip and along y in a vertical one.
    QRect r(m_vertical ? 0 : frame * fw, m_vertical ? frame * fh : 0, fw, fh);
    if (!withoutOffset)
        r.translate(offset ? *offset : m_offset);
    if (out)
        *out = r;
    return true;
}

bool CSkinImageStrip::DrawFrame(QPainter* painter, int frame, bool atFramePosition, const QPoint* offset) const
{
    QRect src;
    if (!painter || !GetFrameRect(&src, frame, true, nullptr))
        return false;
    QPoint at = offset ? *offset : m_offset;
    // e.g. frame 2 of 16-wide frames at offset (5, 5) lands at (37, 5).
    if (atFramePosition)
        at += src.topLeft();
    painter->drawImage(at, m_image, src);
    return true;
}
