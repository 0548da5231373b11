/*
 * Tracks the mouse over the list even with no button held and shows the popup tip at the item
 * under the cursor. The tip is hidden when the cursor is over no item, leaves the list, or
 * double-clicks.
 */
#include "player/HoverTipListBox.h"

#include <QMouseEvent>

CHoverTipListBox::CHoverTipListBox(QWidget* parent) : QListWidget(parent)
{
    setMouseTracking(true);
    setSortingEnabled(true);
    m_tip.Create(134, 135, 136);
}

void CHoverTipListBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (viewport()->rect().contains(pos)) {
        if (QListWidgetItem* item = itemAt(pos)) {
            const QRect r = visualItemRect(item);
            // The tip is anchored two thirds of the way across the item, at its vertical middle,
            // in screen coordinates.
            const QPoint at = viewport()->mapToGlobal(QPoint(r.left() + (r.width() / 3) * 2, r.top() + r.height() / 2));
            m_tip.ShowAt(at.x(), at.y(), item->text(), row(item));
        } else {
            m_tip.Hide();
        }
    } else {
        m_tip.Hide();
    }
    // The base handler still runs, so the list's own mouse behaviour is kept.
    QListWidget::mouseMoveEvent(event);
}

void CHoverTipListBox::leaveEvent(QEvent* event)
{
    m_tip.Hide();
    QListWidget::leaveEvent(event);
}

void CHoverTipListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_tip.Hide();
    QListWidget::mouseDoubleClickEvent(event);
}
