#include "client/panels/DlgWhiteBoard.h"

#include <QPainter>

#include "common/LangText.h"
#include "common/TraceLog.h"

CDlgWhiteBoard::CDlgWhiteBoard(QWidget* parent) : CPanelWindow(kDialogId, parent) {}

int CDlgWhiteBoard::Login(const char* address, WORD port, DWORD roomId, DWORD, DWORD)
{
    WriteTrace("CDlgWhiteBoard::Login %s:%d room %u: no whiteboard object\n",
               address ? address : "", port, roomId);
    return 0;
}

BOOL CDlgWhiteBoard::EnableDraw(BOOL enable)
{
    m_bDraw = enable;
    return TRUE;
}

void CDlgWhiteBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(150, 170, 200));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(QColor(120, 120, 120));
    painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(LoadLangString("IDS_WHITEBOARD")));
}
