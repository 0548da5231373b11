/*
 * Draws a level meter over a skin background. SetRange and SetPos keep the position clamped and
 * repaint only on a change, and LitWidth turns the position into pixels. Each paint draws the lit
 * strip on a copy of the background. The constructor derives nine colours from the system
 * highlight and shadow colours, and paint uses the third lighter one.
 */
#include "common/ui/LevelMeter.h"

#include <QPainter>
#include <algorithm>

#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"

CLevelMeter::CLevelMeter(QWidget* parent) : QWidget(parent)
{
    m_colors[0] = GetSysColor(COLOR_HIGHLIGHT);
    m_colors[1] = Lighter(m_colors[0]);
    m_colors[2] = Lighter(m_colors[1]);
    m_colors[3] = Lighter(m_colors[2]);
    m_colors[4] = Darker(m_colors[0]);
    m_colors[5] = Darker(m_colors[4]);
    const COLORREF dk = GetSysColor(COLOR_3DDKSHADOW), sh = GetSysColor(COLOR_BTNSHADOW);
    m_colors[6] = dk;
    // The mid tone is the channel-wise average of dark shadow and shadow: 64 and 128 give 96.
    m_colors[7] = RGB(static_cast<BYTE>((GetRValue(dk) + GetRValue(sh)) / 2),
                      static_cast<BYTE>((GetGValue(dk) + GetGValue(sh)) / 2),
                      static_cast<BYTE>((GetBValue(dk) + GetBValue(sh)) / 2));
    m_colors[8] = sh;
}

COLORREF CLevelMeter::Lighter(COLORREF c)
{
    // A channel that would pass 255 stays as it was rather than saturating, so 200 becomes 251 and
    // 220 stays 220. Darker likewise leaves channels below 51 alone.
    auto up = [](int v) { return static_cast<BYTE>(v + 51 >= 256 ? v : v + 51); };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

COLORREF CLevelMeter::Darker(COLORREF c)
{
    auto down = [](int v) { return static_cast<BYTE>(v < 51 ? v : v - 51); };
    return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

int CLevelMeter::Clamped(int pos) const
{
    // A progress bar keeps its position inside its range.
    return m_min <= m_max ? std::clamp(pos, m_min, m_max) : pos;
}

void CLevelMeter::SetRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
    m_pos = Clamped(m_pos);
    update();
}

void CLevelMeter::SetPos(int pos)
{
    // Polled ten times a second: a silent meter must not repaint (and decode its pictures).
    const int clamped = Clamped(pos);
    if (clamped == m_pos)
        return;
    m_pos = clamped;
    update();
}

int CLevelMeter::LitWidth() const
{
    // An empty range shows nothing lit rather than dividing by zero.
    if (m_max == m_min)
        return 0;
    // Example: with range 0..100 and width 120, pos 50 gives 60, and pos 33 gives 39.6, truncated
    // to 39.
    const double w = static_cast<double>(m_pos - m_min) * width() / (m_max - m_min);
    return static_cast<int>(w);
}

void CLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    const QImage back = LoadSkinBitmap(308);
    if (back.isNull())
        return;  // no picture to draw on
    // The background is converted to a premultiplied ARGB copy so a painter can draw the strip
    // onto it.
    QImage canvas = back.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter m(&canvas);
        const int lit = LitWidth();
        const QRect litRect(0, 0, lit, 5);
        if (lit > 0) {
            m.fillRect(litRect, ToQColor(m_colors[3]));
            FillPattern(m, litRect, LoadSkinBitmap(309));
        }
    }
    g.drawImage(QPoint(0, 0), canvas, QRect(0, 0, width(), height()));
}
