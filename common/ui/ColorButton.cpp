/*
 * Paints a colour swatch with a border and, on a left click, asks a process-wide chooser for a new
 * colour and then tells the notify window. The chooser is a static std::function that tests can
 * replace; while it is empty the Qt colour dialog is used.
 */
#include "common/ui/ColorButton.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

#include "common/ui/UiDraw.h"
#include "common/ui/WindowMessageEvent.h"

namespace {

CColorButton::Chooser& CurrentChooser()
{
    // A function-local static, so the chooser exists on its first use whichever caller comes
    // first.
    static CColorButton::Chooser chooser;
    return chooser;
}

bool DialogChooser(COLORREF initial, COLORREF* chosen, QWidget* parent)
{
    const QColor c = QColorDialog::getColor(ToQColor(initial), parent);
    // An invalid colour is what the dialog returns when cancelled, and chosen is then left
    // untouched.
    if (!c.isValid())
        return false;
    *chosen = ToColorRef(c);
    return true;
}

}  // namespace

CColorButton::CColorButton(QWidget* parent) : QWidget(parent) {}

void CColorButton::SetChooser(Chooser chooser)
{
    CurrentChooser() = std::move(chooser);
}

bool CColorButton::Choose(COLORREF initial, COLORREF* chosen, QWidget* parent)
{
    const Chooser& chooser = CurrentChooser();
    return chooser ? chooser(initial, chosen, parent) : DialogChooser(initial, chosen, parent);
}

void CColorButton::SetColor(COLORREF color)
{
    m_color = color;
    repaint();
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.fillRect(rect(), ToQColor(kBorderColor));
    // The 3-pixel inset leaves a frame of kBorderColor around the chosen colour.
    g.fillRect(rect().adjusted(3, 3, -3, -3), ToQColor(m_color));
}

void CColorButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    COLORREF chosen = m_color;
    if (Choose(m_color, &chosen, this))
        m_color = chosen;
    // The message is posted after a cancel too, carrying the unchanged colour.
    if (m_notify)
        PostWindowMessage(m_notify, WM_COLORBUTTON_CHANGE, m_color, 0);
    repaint();
    QWidget::mousePressEvent(event);
}
