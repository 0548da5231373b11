#include "client/panels/DlgFileList.h"

CDlgFileList::CDlgFileList(DWORD roomId, QWidget* parent)
    : CPanelWindow(kDialogId, parent), m_roomId(roomId)
{
}

void CDlgFileList::EnableEdit(BOOL edit, BOOL refresh)
{
    m_bEdit = edit;
    if (refresh)
        Refresh();
}
