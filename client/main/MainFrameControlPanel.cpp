// The main frame's side of the control panel: the state its menus read and the few window
// actions its buttons start.

#include "client/main/ClientSettings.h"
#include "client/main/MainFrame.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/PanelMenu.h"
#include "common/LangText.h"
#include "platform/IniFile.h"

void QMainFrame::ConnectControlPanel()
{
    // Nothing is connected when the control panel does not exist. Otherwise this frame is
    // registered as the panel's conference command handler, its host and its command target.
    if (!m_pDlgControl)
        return;
    m_pDlgControl->SetConfCommand(this);
    m_pDlgControl->SetHost(this);
    // The main dialog carries out the menus' commands.
    m_pDlgControl->SetCommandTarget(this);
}

void QMainFrame::GetPanelMenuState(PanelMenuInput* in)
{
    // The language comes from the language file's ini and defaults to an empty string.
    in->language = qv::IniFile::GetString("Language", "Language", "", g_strLangFile);
    // The integer flags and BOOL results are turned into bools by comparing with 0, so any nonzero
    // value reads as true.
    in->useFileSend = g_clientSettings.useFileSend != 0;
    in->useMediaShare = g_clientSettings.useMediaShare != 0;
    in->speakStatus = GetMySpeekStatus();
    in->recording = m_pRecord->IsRecordingConference();
    in->recordFlag = IsRecordFlagSet() != 0;
    in->chatFlag = IsChatFlagSet() != 0;
    in->locked = GetConfLockState() != 0;
    in->userType = GetMyUserType();
    in->leadingStatus = GetMyLeadingStatus();
    // recordLeadingStatus is read from the user record's bLeadingStatus, apart from
    // GetMyLeadingStatus. The record is zero-initialised before the call.
    ST_USER_INFO own{};
    GetMyUserInfo(&own);
    in->recordLeadingStatus = own.bLeadingStatus;
    in->screenBroadcastState = m_pScreenShare->ScreenBroadcastState();
    in->mediaShareState = m_pMediaShare->MediaShareState();
    in->clearAbsent = IsClearAbsent();
    in->layoutFollowPaused = IsLayoutFollowPaused() != 0;
    in->layoutId = LayoutId();
    in->manageRight = HasManageRight() != 0;
    in->chatHidden = IsChatHidden();
    in->secondMonitor = HasSecondMonitor();
    in->secondMonitorContent = GetOutputMode();
}

bool QMainFrame::IsOwnInPrivateGroup()
{
    return IsInPrivateGroup() != 0;
}

int QMainFrame::OwnGroupMemberCount()
{
    return CountOwnGroupMembers();
}

void QMainFrame::LeaveOwnPrivateGroup()
{
    LeavePrivateGroup();
}

void QMainFrame::UploadDocument()
{
    // Both window actions do nothing when their window is absent.
    if (m_pDlgFileList)
        m_pDlgFileList->OpenFileAndUpload();
}

void QMainFrame::ShowLayoutPopupPage(int page, int seconds)
{
    if (m_pLayoutPopup)
        m_pLayoutPopup->ShowPage(page, seconds);
}

void QMainFrame::ToggleChatArea()
{
    ToggleChat();
}

void QMainFrame::ToggleSizingFrame()
{
    ToggleThickFrame();
}

bool QMainFrame::StartSizeFlag(int which) const
{
    // Only indices 0 and 1 are valid. Any other index, such as 2 or -1, reads false instead of
    // indexing past m_bStartSize.
    return which >= 0 && which < 2 && m_bStartSize[which];
}

void QMainFrame::ClearStartSizeFlag(int which)
{
    // Out-of-range indices are ignored.
    if (which >= 0 && which < 2)
        m_bStartSize[which] = false;
}
