#include "client/panels/DlgMediaShare.h"

#include "common/TraceLog.h"

CDlgMediaShare::CDlgMediaShare(QWidget* parent) : CPanelWindow(kDialogId, parent) {}

CDlgMediaShare::~CDlgMediaShare()
{
    // The main window closes this window before its media-stream logout step, which then
    // finds no window: the session ends with the window instead.
    LogoutMediaServer();
}

BOOL CDlgMediaShare::LoginMediaServer(const char* address, WORD port, WORD userId, DWORD, IStreamNotify*)
{
    WriteTrace("CDlgMediaShare::LoginMediaServer %s:%d as %d: no media-stream session\n", address ? address : "", port,
               userId);
    return FALSE;
}

BOOL CDlgMediaShare::LogoutMediaServer()
{
    m_bLoggedIn = false;
    m_recvUser = 0;
    return TRUE;
}
