/*
 * Draws the outline as four edges, each shortened by the corner size, and four quarter arcs
 * joining them.
 */
#include "whiteboard/RoundrectObj.h"

void CRoundrectObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    if (m_points.size() < 8)
        return;
    const WBRect box = DrawBox(scale);
    const LONG l = box.left, t = box.top, r = box.right, b = box.bottom;
    // The corner sizes are a tenth of the box per axis, by integer division. A 95 × 40 box gives a
    // = 9 and d = 4, and each arc sits in a 2a × 2d box in its corner.
    const LONG a = (r - l) / 10;
    const LONG d = (b - t) / 10;
    painter.SetPen(m_penStyle, scale.PenWidth(m_penWidth), m_color);
    painter.Line({l + a, t}, {r - a, t});
    painter.Line({l + a, b}, {r - a, b});
    painter.Line({l, t + d}, {l, b - d});
    painter.Line({r, t + d}, {r, b - d});
    painter.Arc({l, t, l + 2 * a, t + 2 * d}, {l + a + 1, t}, {l, t + d + 1});
    painter.Arc({r - 2 * a, t, r, t + 2 * d}, {r, t + d + 1}, {r - a - 1, t});
    painter.Arc({r - 2 * a, b - 2 * d, r, b}, {r - a - 1, b}, {r, b - d - 1});
    painter.Arc({l, b - 2 * d, l + 2 * a, b}, {l, b - d - 1}, {l + a + 1, b});
}
