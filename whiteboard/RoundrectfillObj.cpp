/*
 * Fills a round rectangle whose corner ellipse is a fifth of the box on each axis, such as 24 × 12
 * for a 120 × 60 box.
 */
#include "whiteboard/RoundrectfillObj.h"

void CRoundrectfillObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    if (m_points.size() < 8)
        return;
    const WBRect box = DrawBox(scale);
    if (SetFillTools(painter, box)) {
        painter.RoundRect(box, (box.right - box.left) * 2 / 10, (box.bottom - box.top) * 2 / 10);
    }
}
