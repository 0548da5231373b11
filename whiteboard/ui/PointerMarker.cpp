/*
 * Draws a round pointer marker. The ellipse mask clips the square child to a circle, MoveTo
 * centres it and raises it over its siblings, and paintEvent fills the circle in m_color.
 */
#include "whiteboard/ui/PointerMarker.h"

#include <QPainter>
#include <QRegion>

#include "whiteboard/ui/WBQtPainter.h"

CPointerMarker::CPointerMarker(QWidget* parent) : QWidget(parent)
{
    setProperty("controlId", kChildId);
    setGeometry(0, 0, kSize, kSize);
    setMask(QRegion(rect(), QRegion::Ellipse));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void CPointerMarker::SetColor(COLORREF color)
{
    m_color = color;
    update();
}

void CPointerMarker::MoveTo(WBPoint centre)
{
    m_centre = centre;
    if (isHidden())
        show();
    // For the point (100, 50), the 12-pixel square covers x 94 to 105 and y 44 to 55.
    setGeometry(centre.x - kSize / 2, centre.y - kSize / 2, kSize, kSize);
    raise();
}

void CPointerMarker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = CWBQtPainter::ToQColor(m_color);
    painter.setPen(QPen(color, 1));
    painter.setBrush(color);
    painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
}
