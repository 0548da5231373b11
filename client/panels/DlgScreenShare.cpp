#include "client/panels/DlgScreenShare.h"

#include "common/TraceLog.h"

CDlgScreenShare::CDlgScreenShare(QWidget* parent) : CPanelWindow(kDialogId, parent) {}

BOOL CDlgScreenShare::Login(const char* address, WORD port, WORD userId, DWORD,
                            IRemoteControlNotify*)
{
    WriteTrace("CDlgScreenShare::Login %s:%d as %d: no screen-sharing session\n",
               address ? address : "", port, userId);
    return FALSE;
}

void CDlgScreenShare::StartView(WORD userId, DWORD)
{
    m_viewUser = userId;
}
