/*
 * Paints the filled ellipse in the box scaled for display.
 */
#include "whiteboard/EllipsefillObj.h"

void CEllipsefillObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    if (m_points.size() < 8)
        return;
    const WBRect box = DrawBox(scale);
    // Nothing is painted when SetFillTools returns false.
    if (SetFillTools(painter, box))
        painter.Ellipse(box);
}
