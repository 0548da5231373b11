/*
 * Builds the whiteboard controller when the host is made and frees it when the host goes. It
 * caches the controller's frame and the object GetFileTrsMgr returns, so later calls reach them
 * directly. Every other method forwards to the controller or the frame and checks the cached
 * pointer first. After a failed creation or after DestroyWhiteboard, those calls do nothing or
 * return 0.
 */
#include "client/panels/DlgWhiteBoard.h"

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "whiteboard/IQuvlDataCtr.h"

CDlgWhiteBoard::CDlgWhiteBoard(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    CreateWhiteboard();
}

CDlgWhiteBoard::~CDlgWhiteBoard()
{
    DestroyWhiteboard();
}

void CDlgWhiteBoard::CreateWhiteboard()
{
    // A second call keeps the existing controller instead of making another one.
    if (m_pDataCtr)
        return;
    m_pDataCtr = InitQuvlDataCtr(this);
    if (!m_pDataCtr) {
        // On failure the frame and IFileTrsMgr pointers stay null, so every forwarding method
        // below stays inert.
        WriteTrace("CDlgWhiteBoard: InitQuvlDataCtr failed\n");
        return;
    }
    m_pDataCtr->SetLanguage(g_strLangFile.c_str());
    m_pFrame = m_pDataCtr->GetFrame();
    m_pFileTrsMgr = m_pDataCtr->GetFileTrsMgr();
}

void CDlgWhiteBoard::DestroyWhiteboard()
{
    if (!m_pDataCtr)
        return;
    // The frame and IFileTrsMgr pointers came from this controller, so they are cleared with it
    // and no later call reaches them through this host.
    DestroyQuvlDataCtr(m_pDataCtr);
    m_pDataCtr = nullptr;
    m_pFrame = nullptr;
    m_pFileTrsMgr = nullptr;
}

void CDlgWhiteBoard::SetNotify(IWBNotify* notify)
{
    if (m_pDataCtr)
        m_pDataCtr->SetNotify(notify);
}

int CDlgWhiteBoard::Login(const char* pszServerIP, WORD wPort, DWORD dwMeetingID, DWORD dwUserID, DWORD dwReserved)
{
    if (!m_pDataCtr)
        return 0;
    // Both captions are the program's name; the whiteboard does not read them.
    std::string title = LoadLangString("IDS_QUVELAN");
    // A null IP is passed as an empty string rather than a null pointer.
    std::string address = pszServerIP ? pszServerIP : "";
    // The info holds pointers into title and address, which live until Login returns.
    ST_WB_LOGIN_INFO info{};
    info.lpszTitle = title.data();
    info.lpszTitle2 = title.data();
    info.dwUserID = dwUserID;
    info.dwMeetingID = dwMeetingID;
    info.wPort = wPort;
    info.lpszServerIP = address.data();
    info.dwReserved = dwReserved;
    return m_pDataCtr->Login(&info);
}

void CDlgWhiteBoard::Logout()
{
    if (m_pDataCtr)
        m_pDataCtr->Logout();
}

int CDlgWhiteBoard::EnableDraw(BOOL enable)
{
    if (!m_pFrame)
        return 0;
    m_pFrame->EnableDraw(enable);
    // Returns 1 whenever a frame existed to take the setting; the frame itself gives no result.
    return 1;
}

void CDlgWhiteBoard::SetPointerSync(BOOL on)
{
    if (m_pFrame)
        m_pFrame->SetPointerSync(on);
}

void CDlgWhiteBoard::OnKey(int vk)
{
    if (m_pFrame)
        m_pFrame->OnHookKey(vk);
}

void CDlgWhiteBoard::UpdateLanguage()
{
    if (m_pDataCtr)
        m_pDataCtr->SetLanguage(g_strLangFile.c_str());
}

void CDlgWhiteBoard::UpdateSkin()
{
    if (m_pDataCtr)
        m_pDataCtr->ReloadSkin();
    // Repaints the host even when there is no whiteboard.
    update();
}

void CDlgWhiteBoard::SetFullScreen(BOOL fullScreen)
{
    if (m_pDataCtr)
        m_pDataCtr->SetFullScreen(fullScreen);
}

void CDlgWhiteBoard::resizeEvent(QResizeEvent* event)
{
    CPanelWindow::resizeEvent(event);
    if (!m_pFrame)
        return;
    // The frame spans the whole client area from its top-left corner; an 800x600 host gives {0, 0,
    // 800, 600}.
    const WBRect whole{0, 0, width(), height()};
    m_pFrame->MoveWindow(&whole);
}
