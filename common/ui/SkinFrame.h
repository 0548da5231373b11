#pragma once
// The skin's window frame, for skinned dialogs and for windows drawn like them.

#include <QImage>

class QPainter;

// Bitmaps 110..115: the title band's left end, middle and right end, the bottom edge's.
void LoadSkinFrame(QImage (&frame)[6]);
// The title band (32 px), the bottom edge and the body in the skin's background colour
// between them, over (0, 0, cx, cy).
void PaintSkinFrame(QPainter& painter, const QImage (&frame)[6], int cx, int cy);
