#include "client/panels/DlgSecondScreen.h"

CDlgSecondScreen::CDlgSecondScreen(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    setWindowFlags(Qt::Window);
    hide();
}
