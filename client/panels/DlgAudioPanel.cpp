#include "client/panels/DlgAudioPanel.h"

#include <QPainter>

#include "common/LangText.h"

CDlgAudioPanel::CDlgAudioPanel(QWidget* parent) : CPanelWindow(kDialogId, parent) {}

void CDlgAudioPanel::paintEvent(QPaintEvent* event)
{
    CPanelWindow::paintEvent(event);
    QPainter painter(this);
    const QString state = QString::fromStdString(
        LoadLangString(m_pStream ? "IDS_AUDIOREADY" : "IDS_AUDIONONE"));
    painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, state);
}
