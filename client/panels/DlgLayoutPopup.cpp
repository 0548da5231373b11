#include "client/panels/DlgLayoutPopup.h"

CDlgLayoutPopup::CDlgLayoutPopup(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    setWindowFlags(Qt::Window);
    hide();
}
