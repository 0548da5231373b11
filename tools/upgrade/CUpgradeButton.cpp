/*
 * Paints a bitmap button from one of four pictures and a caption colour picked by the same state
 * index: 0 normal, 1 hover, 2 down, 3 disabled. Hover is tracked by the enter and leave handlers,
 * and each setter repaints. SetTextColors takes its arguments as normal, hover, down, disabled,
 * which matches that index order.
 */
#include "tools/upgrade/CUpgradeButton.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"

CUpgradeButton::CUpgradeButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // Until SetTextColors is called, the palette supplies the colours, and hover shares the
    // highlight colour with normal.
    const QPalette pal = QApplication::palette();
    m_text[0] = pal.color(QPalette::Highlight);
    m_text[1] = pal.color(QPalette::Highlight);
    m_text[2] = pal.color(QPalette::ButtonText);
    m_text[3] = pal.color(QPalette::Disabled, QPalette::Text);
}

void CUpgradeButton::SetBitmaps(const QPixmap& normal, const QPixmap& down, const QPixmap& hover,
                                const QPixmap& disabled)
{
    m_normal = normal;
    m_down = down;
    m_hover = hover;
    m_disabled = disabled;
    update();
}

void CUpgradeButton::SetTextColors(COLORREF normal, COLORREF hover, COLORREF down, COLORREF disabled)
{
    m_text[0] = ToQColor(normal);
    m_text[1] = ToQColor(hover);
    m_text[2] = ToQColor(down);
    m_text[3] = ToQColor(disabled);
    update();
}

void CUpgradeButton::enterEvent(QEnterEvent* e)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(e);
}

void CUpgradeButton::leaveEvent(QEvent* e)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void CUpgradeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int state = 0;
    const QPixmap* picture = &m_normal;
    // Disabled wins over down, and down wins over hover, so a disabled button under the mouse
    // still shows the disabled picture and colour.
    if (!isEnabled()) {
        state = 3;
        picture = &m_disabled;
    } else if (isDown()) {
        state = 2;
        picture = &m_down;
    } else if (m_hovered) {
        state = 1;
        picture = &m_hover;
    }
    // A state with no picture leaves the area unpainted, but the caption is still drawn.
    if (!picture->isNull())
        painter.drawPixmap(rect(), *picture);
    if (!m_drawCaption || text().isEmpty())
        return;
    QFont font = m_bold ? EnlargedFont(g_fontUI, 2, QFont::Bold) : g_fontUI;
    painter.setFont(font);
    painter.setPen(m_text[state]);
    // The caption band is 14 pixels high and starts 4 pixels above the middle; on a 22-pixel
    // button the middle is 11, so the band runs from row 7 to row 21.
    const int middle = height() / 2;
    painter.drawText(QRect(0, middle - 4, width(), 14), Qt::AlignHCenter | Qt::AlignVCenter, text());
}
