/*
 * Draws a text with no background of its own, over whatever the parent paints. Colour, font and
 * alignment setters schedule a paint, and a text change forces an immediate repaint of the parent
 * under the control.
 */
#include "common/ui/TransparentStatic.h"

#include <QPainter>

#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"

CTransparentStatic::CTransparentStatic(QWidget* parent) : QWidget(parent), m_font(g_fontUI)
{
    // Mouse input passes through to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CTransparentStatic::setText(const QString& text)
{
    m_text = text;
    // Repaint what lies under the control at once, so no trace of the old text stays.
    if (QWidget* parent = parentWidget())
        parent->repaint(geometry());
    else
        repaint();
}

void CTransparentStatic::SetTextColor(COLORREF color)
{
    m_textColor = color;
    update();
}

void CTransparentStatic::SetBoldFont()
{
    m_font = EnlargedFont(g_fontUI, 2, QFont::Bold);
    update();
}

void CTransparentStatic::SetSemiBoldFont()
{
    m_font = EnlargedFont(g_fontUI, 1, QFont::DemiBold);
    update();
}

UINT CTransparentStatic::Format() const
{
    // The flags take precedence in order: centred wrap, then left, then centred; with none set the
    // text is right-aligned.
    if (m_centeredWrap)
        return DT_CENTER | DT_VCENTER | DT_WORDBREAK;
    if (m_leftAligned)
        return DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER;
    if (m_centered)
        return DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER;
    return DT_RIGHT | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER;
}

void CTransparentStatic::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.setFont(m_font);
    g.setPen(ToQColor(m_textColor));
    DrawTextRef(g, rect(), m_text, Format());
}
