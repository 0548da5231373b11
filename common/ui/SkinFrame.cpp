/*
 * Loads the six frame bitmaps by id and paints them as a title band, bottom edge and plain body.
 */
#include "common/ui/SkinFrame.h"

#include <QPainter>

#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"

void LoadSkinFrame(QImage (&frame)[6])
{
    for (int i = 0; i < 6; ++i)
        frame[i] = LoadSkinBitmap(110 + i);
}

void PaintSkinFrame(QPainter& g, const QImage (&frame)[6], int cx, int cy)
{
    auto piece = [&](int i, int x, int y, int w, int h) {
        // Copies the bitmap's top-left w by h unscaled; a missing bitmap is skipped.
        if (!frame[i].isNull())
            g.drawImage(QRect(x, y, w, h), frame[i], QRect(0, 0, w, h));
    };
    // Stretches only the bitmap's first pixel column across w.
    auto stretchColumn = [&](int i, int x, int y, int w, int h) {
        if (!frame[i].isNull() && w > 0)
            g.drawImage(QRect(x, y, w, h), frame[i], QRect(0, 0, 1, h));
    };
    piece(0, 0, 0, 10, 32);
    stretchColumn(1, 10, 0, cx - 10, 32);
    piece(2, cx - 11, 0, 10, 32);
    piece(3, 0, cy - 7, 6, 6);
    stretchColumn(4, 6, cy - 7, cx - 6, 6);
    piece(5, cx - 7, cy - 7, 6, 6);
    // The body runs from y 32 to cy - 6; for cy 100 that is 62 px, and nothing is filled when cy
    // is 38 or less.
    if (cy - 6 > 32)
        g.fillRect(QRect(0, 32, cx, cy - 6 - 32), ToQColor(g_SkinInfo.crBack));
    const QColor line = ToQColor(g_SkinInfo.crLine);
    for (int x : {0, cx - 2}) {
        if (cy - 6 > 32)
            g.fillRect(QRect(x, 32, 1, cy - 6 - 32), line);
    }
}
