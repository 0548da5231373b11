/*
 * Draws each of the upgrade window's pictures in code from its id: vertical gradients of fixed
 * sizes, a close cross on an optional rounded ground, 55 x 22 rounded button faces, and a 32 x 32
 * arrow icon. Each helper returns a new pixmap; an unknown id gives a null QPixmap.
 */
#include "tools/upgrade/UpgradeArt.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

QPixmap Gradient(int w, int h, QColor top, QColor bottom)
{
    // No fill is needed before painting, since the gradient rectangle covers every pixel of the w
    // x h pixmap.
    QPixmap p(w, h);
    QPainter painter(&p);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    painter.fillRect(0, 0, w, h, g);
    return p;
}

// A 24 x 24 close glyph on a transparent ground.
QPixmap CloseGlyph(QColor colour, QColor ground)
{
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    // A fully transparent ground draws no plate, leaving only the cross; id 138 relies on that.
    if (ground.alpha() != 0) {
        painter.setBrush(ground);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(3, 3, 18, 18, 3, 3);
    }
    painter.setPen(QPen(colour, 2));
    painter.drawLine(8, 8, 16, 16);
    painter.drawLine(16, 8, 8, 16);
    return p;
}

QPixmap ButtonFace(QColor top, QColor bottom, QColor border)
{
    QPixmap p(55, 22);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 22);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    painter.setBrush(g);
    painter.setPen(border);
    // The half-pixel offset keeps the border's stroke inside the 55 x 22 pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 54, 21), 3, 3);
    return p;
}

}  // namespace

QPixmap UpgradeBitmap(int id)
{
    const QColor titleTop(74, 128, 186), titleBottom(40, 86, 146);
    const QColor frame(146, 175, 198);
    // Several ids share one picture: 144 and 146 give the same drawing, as do 134 to 136.
    switch (id) {
    case 144:
    case 146: return Gradient(10, 32, titleTop, titleBottom);
    case 145: return Gradient(16, 32, titleTop, titleBottom);
    case 134:
    case 135:
    case 136: return Gradient(6, 6, QColor(233, 238, 241), frame);
    case 138: return CloseGlyph(Qt::white, Qt::transparent);
    case 139: return CloseGlyph(Qt::white, QColor(230, 90, 80));
    case 140: return CloseGlyph(QColor(220, 220, 220), QColor(180, 60, 50));
    case 143: return ButtonFace(QColor(252, 253, 254), QColor(214, 224, 234), frame);
    case 142: return ButtonFace(QColor(255, 255, 255), QColor(196, 216, 236), QColor(74, 128, 186));
    case 137: return ButtonFace(QColor(196, 210, 226), QColor(236, 240, 246), QColor(74, 128, 186));
    case 141: return ButtonFace(QColor(236, 236, 236), QColor(220, 220, 220), QColor(190, 190, 190));
    case 128: {
        QPixmap p(32, 32);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(titleBottom);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(1, 1, 30, 30);
        painter.setBrush(Qt::white);
        // Seven points: the tip at (16, 6), the head's corners at x 7 and 25 on y 16, and a
        // 6-pixel-wide shaft down to y 26.
        const QPointF arrow[] = {{16, 6}, {25, 16}, {19, 16}, {19, 26}, {13, 26}, {13, 16}, {7, 16}};
        painter.drawPolygon(arrow, 7);
        return p;
    }
    default: return QPixmap();
    }
}
