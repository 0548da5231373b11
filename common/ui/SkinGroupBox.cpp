/*
 * Paints a group frame whose top line passes through the caption's middle, with a gap where the
 * caption sits. Layout derives the frame, the caption's place and the line's height from the size,
 * the extended-style edges and the caption font. paintEvent calls it, clips the caption's box out
 * of the lines, draws a flat or etched frame, then the caption plain or embossed.
 */
#include "common/ui/SkinGroupBox.h"

#include <QMouseEvent>
#include <QPainter>

#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"

namespace {
constexpr int kEdge = 2;    // SM_CXEDGE
constexpr int kBorder = 1;  // SM_CXBORDER
}  // namespace

CSkinGroupBox::CSkinGroupBox(QWidget* parent, UINT style, UINT exStyle)
    : QWidget(parent), m_style(style), m_exStyle(exStyle)
{
    setFont(g_fontUI);
}

void CSkinGroupBox::setText(const QString& text)
{
    m_text = text;
    update();
}

QFont CSkinGroupBox::CaptionFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    return f;
}

void CSkinGroupBox::Layout(QRect* frame, int* captionX, int* captionW, int* lineY) const
{
    int left = 0, top = 0, right = width(), bottom = height();
    // Each edge style insets the frame; the left edge moves one pixel less than the others.
    auto shrink = [&](int d) {
        left += d - 1;
        top += d;
        right -= d;
        bottom -= d;
    };
    if (m_exStyle & WS_EX_DLGMODALFRAME)
        shrink(2 * kEdge);
    if (m_exStyle & WS_EX_CLIENTEDGE)
        shrink(kEdge + 1);
    if (m_exStyle & WS_EX_STATICEDGE)
        shrink(2 * kBorder);
    const QFontMetrics fm(CaptionFont());
    // The spaces on both sides keep the lines off the text.
    const QString caption = QStringLiteral(" ") + m_text + QStringLiteral(" ");
    const int w = fm.horizontalAdvance(caption);
    const int h = fm.height();
    int x;
    // BS_CENTER covers both alignment bits, so the masked value is 0x200 for right, 0x300 for
    // centre, else left; a 200-wide box with a 60-wide caption centres it at x 70.
    if ((m_style & BS_CENTER) == BS_RIGHT)
        x = right - 10 - w;
    else if ((m_style & BS_CENTER) == BS_CENTER)
        x = (right - w - left) / 2;
    else
        x = left + 10;
    *frame = QRect(QPoint(left, top), QPoint(right, bottom));
    *captionX = x;
    *captionW = w;
    *lineY = top + h / 2;
}

void CSkinGroupBox::paintEvent(QPaintEvent*)
{
    QRect frame;
    int cx = 0, cw = 0, y = 0;
    Layout(&frame, &cx, &cw, &y);
    const int left = frame.left(), right = frame.right(), bottom = frame.bottom();
    QPainter g(this);
    // Cuts out the caption's box from the top down to the line, so no line crosses the text.
    g.setClipRegion(QRegion(rect()).subtracted(QRegion(cx, 0, cw, y + 1)));
    auto rectLines = [&](int l, int t, int r, int b, const QColor& c) {
        g.setPen(c);
        g.drawLine(l, t, r - 1, t);
        g.drawLine(l, t, l, b - 1);
        g.drawLine(r - 1, t, r - 1, b - 1);
        g.drawLine(l, b - 1, r - 1, b - 1);
    };
    if (m_style & BS_FLAT) {
        rectLines(left, y, right, bottom, Qt::black);
        rectLines(left + 1, y + 1, right - 1, bottom - 1, ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
    } else {
        // Non-flat: a shadow outline with highlight lines one pixel inside its top and left.
        rectLines(left, y, right - 1, bottom - 1, ToQColor(GetSysColor(COLOR_BTNSHADOW)));
        g.setPen(ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
        g.drawLine(left + 1, y + 1, right - 3, y + 1);
        g.drawLine(left + 1, y + 1, left + 1, bottom - 3);
        g.drawLine(right - 1, y, right - 1, bottom - 1);
        g.drawLine(left, bottom - 1, right - 1, bottom - 1);
    }
    g.setClipping(false);
    // Icon and bitmap styles get no caption text.
    if (m_style & (BS_ICON | BS_BITMAP))
        return;
    const QString caption = QStringLiteral(" ") + m_text + QStringLiteral(" ");
    g.setFont(CaptionFont());
    const int h = QFontMetrics(CaptionFont()).height();
    if (isEnabled()) {
        g.setPen(ToQColor(GetSysColor(COLOR_BTNTEXT)));
        DrawTextRef(g, QRect(cx, y - h / 2, cw, h), caption, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
    } else {
        // Embossed: highlight one pixel down-right, shadow in place.
        g.setPen(ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
        DrawTextRef(g, QRect(cx + 1, y - h / 2 + 1, cw, h), caption, DT_SINGLELINE | DT_NOCLIP);
        g.setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
        DrawTextRef(g, QRect(cx, y - h / 2, cw, h), caption, DT_SINGLELINE | DT_NOCLIP);
    }
}

void CSkinGroupBox::mousePressEvent(QMouseEvent* event)
{
    // Accepted and not passed on, so presses on the frame do not reach the parent.
    event->accept();
}

void CSkinGroupBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QWidget's default turns a double click into a press; accepting here drops it too.
    event->accept();
}
