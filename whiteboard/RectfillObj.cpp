/*
 * Fills the mapped box as a rectangle, but only when SetFillTools accepts the fill style.
 */
#include "whiteboard/RectfillObj.h"

void CRectfillObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    if (m_points.size() < 8)
        return;
    const WBRect box = DrawBox(scale);
    if (SetFillTools(painter, box))
        painter.Rectangle(box);
}
