/*
 * Forwards each control panel request to the main frame. GetPanelMenuState gathers the menus'
 * state into one PanelMenuInput: the language from the language file, the feature switches from
 * g_clientSettings, and the own speaking, leading, recording, lock, sharing, layout and monitor
 * state from the frame and its controllers. The other methods pass a single call through to the
 * frame, its room groups or one of its panels. The only state of its own is the pair of start-up
 * size flags.
 */
#include "client/main/ControlPanelHost.h"

#include "client/main/MainFrame.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/PanelMenu.h"
#include "common/LangText.h"
#include "platform/IniFile.h"

void CControlPanelHost::GetPanelMenuState(PanelMenuInput* in)
{
    // Read from the "Language" key of the "Language" section in g_strLangFile; empty when the key
    // is missing.
    in->language = qv::IniFile::GetString("Language", "Language", "", g_strLangFile);
    in->useFileSend = g_clientSettings.useFileSend != 0;
    in->useRoomTransfer = g_clientSettings.useTr != 0;
    in->useMediaShare = g_clientSettings.useMediaShare != 0;
    in->speakStatus = m_frame.GetMySpeekStatus();
    in->recording = m_frame.RecordController().IsRecordingConference();
    in->recordFlag = m_frame.IsRecordFlagSet() != 0;
    in->chatFlag = m_frame.IsChatFlagSet() != 0;
    in->locked = m_frame.GetConfLockState() != 0;
    in->userType = m_frame.GetMyUserType();
    in->leadingStatus = m_frame.GetMyLeadingStatus();
    // The own user info starts zeroed, so recordLeadingStatus is 0 when GetMyUserInfo fills
    // nothing. It comes from a different source than leadingStatus, which is read through
    // GetMyLeadingStatus.
    ST_USER_INFO own{};
    m_frame.GetMyUserInfo(&own);
    in->recordLeadingStatus = own.bLeadingStatus;
    in->screenBroadcastState = m_frame.ScreenShareController().ScreenBroadcastState();
    in->mediaShareState = m_frame.MediaShareController().MediaShareState();
    in->clearAbsent = m_frame.IsClearAbsent();
    in->layoutFollowPaused = m_frame.IsLayoutFollowPaused() != 0;
    in->layoutId = m_frame.LayoutId();
    in->manageRight = m_frame.HasManageRight() != 0;
    in->chatHidden = m_frame.IsChatHidden();
    in->secondMonitor = m_frame.HasSecondMonitor();
    in->secondMonitorContent = m_frame.GetOutputMode();
}

bool CControlPanelHost::IsOwnInPrivateGroup()
{
    return m_frame.IsInPrivateGroup() != 0;
}

int CControlPanelHost::OwnGroupMemberCount()
{
    return m_frame.Room().Groups().CountOwnGroupMembers();
}

void CControlPanelHost::LeaveOwnPrivateGroup()
{
    m_frame.Room().Groups().LeavePrivateGroup();
}

void CControlPanelHost::UploadDocument()
{
    // Does nothing while the frame has no file list.
    if (CDlgFileList* list = m_frame.FileList())
        list->OpenFileAndUpload();
}

void CControlPanelHost::ShowLayoutPopupPage(int page, int seconds)
{
    // Does nothing while the frame has no layout pop-up.
    if (CDlgLayoutPopup* popup = m_frame.LayoutPopup())
        popup->ShowPage(page, seconds);
}

void CControlPanelHost::ToggleChatArea()
{
    m_frame.ToggleChat();
}

void CControlPanelHost::ToggleSizingFrame()
{
    m_frame.ToggleThickFrame();
}

bool CControlPanelHost::StartSizeFlag(int which) const
{
    // An index outside 0..1 reads as false, so callers need no range check of their own.
    return which >= 0 && which < 2 && m_bStartSize[which];
}

void CControlPanelHost::ClearStartSizeFlag(int which)
{
    // An index outside 0..1 is ignored.
    if (which >= 0 && which < 2)
        m_bStartSize[which] = false;
}
