/*
 * Draws the ellipse outline as a closed arc over the box scaled for display.
 */
#include "whiteboard/EllipseObj.h"

void CEllipseObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    if (m_points.size() < 8)
        return;
    const WBRect box = DrawBox(scale);
    // The centre is half the width and half the height into the box; for example, left 10 and
    // right 30 give x = 20.
    const WBPoint centre{box.left + (box.right - box.left) / 2, box.top + (box.bottom - box.top) / 2};
    painter.SetPen(m_penStyle, scale.PenWidth(m_penWidth), m_color);
    painter.Arc(box, centre, centre);
}
