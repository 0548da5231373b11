/*
 * Paints every panel in the skin's background colour, RGB(226, 234, 244) when the skin gives zero,
 * inside a one-pixel frame, and accepts Enter and Escape so they go no further.
 */
#include "client/panels/PanelWindow.h"

#include <QKeyEvent>
#include <QPainter>

#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"

CPanelWindow::CPanelWindow(int dialogId, QWidget* parent) : QWidget(parent), m_dialogId(dialogId)
{
    setFont(g_fontUI);
    // The dialog id is also stored as a dynamic property, so it can be read from any QWidget
    // pointer.
    setProperty("qvDialogId", dialogId);
}

void CPanelWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const COLORREF back = g_SkinInfo.crBack ? g_SkinInfo.crBack : RGB(226, 234, 244);
    painter.fillRect(rect(), QColor(GetRValue(back), GetGValue(back), GetBValue(back)));
    painter.setPen(QColor(150, 170, 200));
    // Shrinking by one pixel keeps the frame's right and bottom lines inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CPanelWindow::keyPressEvent(QKeyEvent* event)
{
    // An embedded panel never ends itself on Enter or Escape.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
