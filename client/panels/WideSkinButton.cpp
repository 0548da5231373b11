/*
 * Paints the current state's face in three slices: both ends keep kEnd pixels of width and the
 * middle stretches over the rest. The caption is then drawn in the state's font and color.
 */
#include "client/panels/WideSkinButton.h"

#include <QPainter>

#include <algorithm>

#include "common/ui/UiDraw.h"

namespace {
constexpr int kEnd = 6;  // the faces' rounded ends
}  // namespace

void CWideSkinButton::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    const QImage* pic = nullptr;
    COLORREF color = 0;
    const QFont* font = nullptr;
    CurrentState(&pic, &color, &font);
    if (pic && !pic->isNull()) {
        const int w = width(), h = height(), pw = pic->width(), ph = pic->height();
        // A face narrower than 12 pixels gives each end half its width; for example, 8 gives 4.
        const int end = std::min(kEnd, pw / 2);
        g.drawImage(QRect(0, 0, end, h), *pic, QRect(0, 0, end, ph));
        g.drawImage(QRect(end, 0, w - 2 * end, h), *pic, QRect(end, 0, pw - 2 * end, ph));
        g.drawImage(QRect(w - end, 0, end, h), *pic, QRect(pw - end, 0, end, ph));
    }
    if (DrawsCaption() && !text().isEmpty()) {
        g.setFont(*font);
        g.setPen(ToQColor(color));
        DrawTextRef(g, CaptionRect(), text(), CaptionFormat());
    }
}
