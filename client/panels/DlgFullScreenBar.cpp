#include "client/panels/DlgFullScreenBar.h"

CDlgFullScreenBar::CDlgFullScreenBar(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    setWindowFlags(Qt::Window);
    hide();
}
