#include "client/panels/DlgRemoteControl.h"

#include "common/TraceLog.h"

CDlgRemoteControl::CDlgRemoteControl(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    // A window of its own on the desktop, not a child of the main window.
    setWindowFlags(Qt::Window);
}

void CDlgRemoteControl::SetServer(const char* address, WORD port, WORD, DWORD)
{
    m_address = address ? address : "";
    m_port = port;
}

void CDlgRemoteControl::OnRequest(WORD sender, const char*, BYTE request)
{
    ++m_requests;
    if (request == 0 && sender == m_peer)
        EndSession();
}

void CDlgRemoteControl::OnAnswer(BOOL accepted, WORD userId, DWORD)
{
    if (!accepted)
        return;
    m_peer = userId;
    m_state = 2;
}

void CDlgRemoteControl::EndSession()
{
    m_state = 0;
    m_peer = 0;
}
