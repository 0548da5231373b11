/*
 * Reads the main dialog afresh into one LayoutPopupState on each call, and hides the device dialog
 * only when it exists and is showing; no state of its own is kept.
 */
#include "client/main/LayoutPopupHost.h"

#include "client/main/DlgMain.h"
#include "client/panels/DlgDevice.h"

LayoutPopupState CLayoutPopupHost::PopupState()
{
    LayoutPopupState s;
    s.manageRight = m_main.HasManageRight() != FALSE;
    s.layoutId = m_main.LayoutId();
    s.chatHidden = m_main.IsChatHidden();
    s.mainDisplay = m_main.MainDisplay();
    s.screenBroadcast = m_main.IsScreenBroadcasting();
    s.mediaShare = m_main.IsMediaSharing();
    s.outputMode = m_main.GetOutputMode();
    return s;
}

void CLayoutPopupHost::HideDeviceDialog()
{
    if (m_main.Device() && m_main.Device()->isVisible())
        m_main.Device()->hide();
}
