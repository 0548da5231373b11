/*
 * Draws the room-switch window's pictures in code by resource id. It makes a gradient background
 * the size of the window, the same arrow-into-door glyph in two colours for the OK button's two
 * looks, and a round 32-pixel icon. Any other id gives a null pixmap.
 */
#include "tools/confswitch/RoomhopArt.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor kDeep(40, 86, 146);
const QColor kLight(74, 128, 186);

// A small arrow into a door on pure red, the colour the button takes as transparent.
QPixmap ArrowGlyph(QColor colour)
{
    // The glyph starts as solid red, so every pixel the pen does not touch turns transparent once
    // the button masks that colour.
    QPixmap p(14, 14);
    p.fill(QColor(255, 0, 0));
    QPainter painter(&p);
    painter.setPen(QPen(colour, 2));
    painter.drawLine(2, 7, 10, 7);
    painter.drawLine(7, 4, 10, 7);
    painter.drawLine(7, 10, 10, 7);
    painter.drawLine(12, 2, 12, 12);
    return p;
}

}  // namespace

QPixmap RoomhopBitmap(int id)
{
    switch (id) {
    // Id 130 is a 300 by 130 face: a 30-pixel band running from light at the top to deep blue,
    // then a pale 100-pixel body.
    case 130: {
        QPixmap p(300, 130);
        QPainter painter(&p);
        QLinearGradient band(0, 0, 0, 30);
        band.setColorAt(0, kLight);
        band.setColorAt(1, kDeep);
        painter.fillRect(0, 0, 300, 30, band);
        QLinearGradient body(0, 30, 0, 130);
        body.setColorAt(0, QColor(246, 249, 252));
        body.setColorAt(1, QColor(214, 226, 238));
        painter.fillRect(0, 30, 300, 100, body);
        return p;
    }
    case 131: return ArrowGlyph(kDeep);
    case 132: return ArrowGlyph(QColor(230, 120, 20));
    case 128: {
        QPixmap p(32, 32);
        // The icon uses real alpha instead of a key colour, and antialiasing keeps the circle's
        // edge smooth against it.
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(kDeep);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(1, 1, 30, 30);
        painter.setPen(QPen(Qt::white, 3));
        painter.drawLine(7, 16, 21, 16);
        painter.drawLine(15, 10, 21, 16);
        painter.drawLine(15, 22, 21, 16);
        painter.drawLine(25, 8, 25, 24);
        return p;
    }
    // A null pixmap makes CLinkButton::SetBitmaps return 1 and leaves the button without a
    // picture.
    default: return QPixmap();
    }
}
