/*
 * Forwards each full-screen bar request to the main dialog it was given; nothing else is kept, so
 * every answer reads the dialog as it stands at call time.
 */
#include "client/main/FullScreenBarHost.h"

#include "client/main/DlgMain.h"

bool CFullScreenBarHost::IsMainMinimised() const
{
    return m_main.isMinimized();
}

bool CFullScreenBarHost::HasManageRight() const
{
    return m_main.HasManageRight() != FALSE;
}

void CFullScreenBarHost::LeaveFullScreenLayout()
{
    // The layout the whiteboard's full screen replaced comes back first.
    m_main.SetWhiteboardFullScreen(FALSE);
    if (QDlgMain::IsFullScreenLayout())
        m_main.ToggleFullScreenLayout();
}

void CFullScreenBarHost::MinimiseMain()
{
    m_main.showMinimized();
}

void CFullScreenBarHost::CloseMain()
{
    m_main.close();
}
