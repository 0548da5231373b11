/*
 * Lets QLineEdit paint without its own frame, then draws a one-pixel outline in FrameColor and a
 * second ring just inside it in the window colour, or the button face when disabled; hover is
 * tracked only for IsHover.
 */
#include "common/ui/SkinEdit.h"

#include <QMouseEvent>
#include <QPainter>

#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"

CSkinEdit::CSkinEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(3, 1, 3, 1);
    setFont(g_fontUI);
    setMouseTracking(true);
}

void CSkinEdit::SetBorderColor(COLORREF color)
{
    m_borderColor = color;
    update();
}

COLORREF CSkinEdit::FrameColor() const
{
    // 0 means unset, so RGB(0, 0, 0) also falls back to the shadow colour.
    return m_borderColor ? m_borderColor : GetSysColor(COLOR_BTNSHADOW);
}

void CSkinEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter g(this);
    g.setPen(ToQColor(FrameColor()));
    // adjusted(0, 0, -1, -1) keeps the outline's right and bottom pixels inside the widget.
    g.drawRect(rect().adjusted(0, 0, -1, -1));
    g.setPen(ToQColor(isEnabled() ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE)));
    g.drawRect(rect().adjusted(1, 1, -2, -2));
}

void CSkinEdit::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = rect().contains(event->position().toPoint());
    if (over != m_hover) {
        m_hover = over;
        update();
    }
    QLineEdit::mouseMoveEvent(event);
}

void CSkinEdit::leaveEvent(QEvent* event)
{
    if (m_hover) {
        m_hover = false;
        update();
    }
    QLineEdit::leaveEvent(event);
}
