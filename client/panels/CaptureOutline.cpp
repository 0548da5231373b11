#include "client/panels/CaptureOutline.h"

#include <QPainter>

CCaptureOutline::CCaptureOutline(QWidget* mainWindow) : QWidget(mainWindow)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void CCaptureOutline::Follow(const QRect& area)
{
    m_area = area;
    // The area grown by one pixel, outlined with the pen centred on it: the line lies on
    // the two pixels around the area.
    const QRect outer = area.adjusted(-kPenWidth, -kPenWidth, kPenWidth, kPenWidth);
    setGeometry(outer);
    // Only the ring is this widget's: inside it the hole shows the desktop.
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(kPenWidth, kPenWidth, -kPenWidth, -kPenWidth))));
    raise();
}

void CCaptureOutline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    const QColor red(0xFF, 0, 0);
    painter.fillRect(QRect(r.left(), r.top(), r.width(), kPenWidth), red);
    painter.fillRect(QRect(r.left(), r.bottom() - kPenWidth + 1, r.width(), kPenWidth), red);
    painter.fillRect(QRect(r.left(), r.top(), kPenWidth, r.height()), red);
    painter.fillRect(QRect(r.right() - kPenWidth + 1, r.top(), kPenWidth, r.height()), red);
}
