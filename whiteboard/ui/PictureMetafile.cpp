/*
 * Wraps a QPicture as an IWBMetafile. Load replaces the picture only when the bytes give a
 * non-empty one. Frame reports the bounding box in 0.01 mm, and Play scales that box onto a
 * destination rectangle of an RgbImage canvas.
 */
#include "whiteboard/ui/PictureMetafile.h"

#include <QImage>
#include <QPainter>

#include "whiteboard/Himetric.h"

bool CPictureMetafile::Load(const QByteArray& data)
{
    QPicture picture;
    // If the check below fails, m_picture keeps its previous picture.
    picture.setData(data.constData(), static_cast<uint>(data.size()));
    // Bytes that are no picture have no frame.
    if (picture.isNull() || picture.boundingRect().isEmpty())
        return false;
    m_picture = picture;
    return true;
}

WBRect CPictureMetafile::Frame() const
{
    const QRect box = m_picture.boundingRect();
    // A picture without a recorded resolution is measured at 96 DPI.
    const int dpiX = m_picture.logicalDpiX() > 0 ? m_picture.logicalDpiX() : 96;
    const int dpiY = m_picture.logicalDpiY() > 0 ? m_picture.logicalDpiY() : 96;
    using qv::wb::PixelsToHimetric;
    return {PixelsToHimetric(box.left(), dpiX), PixelsToHimetric(box.top(), dpiY),
            PixelsToHimetric(box.left() + box.width(), dpiX), PixelsToHimetric(box.top() + box.height(), dpiY)};
}

bool CPictureMetafile::Play(RgbImage* canvas, const WBRect& dest) const
{
    const QRect box = m_picture.boundingRect();
    if (!canvas || !canvas->Valid() || m_picture.isNull() || box.isEmpty())
        return false;
    // Paint straight into the canvas's rows (3 bytes a pixel, no padding).
    QImage target(canvas->pixels.data(), canvas->width, canvas->height, canvas->width * 3, QImage::Format_RGB888);
    QPainter painter(&target);
    painter.translate(dest.left, dest.top);
    // The box's top-left is moved to the origin, scaled and placed at dest, so a 200-wide box
    // drawn into a 400-wide dest is scaled by 2.
    painter.scale(static_cast<double>(dest.right - dest.left) / box.width(),
                  static_cast<double>(dest.bottom - dest.top) / box.height());
    painter.translate(-box.left(), -box.top());
    QPicture picture = m_picture;  // shared; playing is not const
    // The copy is played because play is not const; a painter that failed to start gives false
    // without playing.
    return painter.isActive() && picture.play(&painter);
}
