#include "client/main/MainFrame.h"

#include <algorithm>
#include <cstdio>

#include "client/main/MainFrameShared.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgRemoteControl.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/DlgWhiteBoard.h"
#include "common/TraceLog.h"

// Members, presenter, chair and the room mode: the room (CRoom) decides, the frame shows
// it in the member list, the control panel, the chat panel and the status lines.

using namespace mainframe;

// ---------------------------------------------------------------- rights

// Callers keep these names; the rights themselves are CRoomRights'.

BOOL QMainFrame::HasManageRight() const
{
    return m_room.Rights().MayManage() ? TRUE : FALSE;
}

BOOL QMainFrame::IsLayoutPresenter() const
{
    return m_room.Rights().LeadsLayout() ? TRUE : FALSE;
}

BOOL QMainFrame::IsPresenterOrChair() const
{
    return m_room.Rights().MayDirectMembers() ? TRUE : FALSE;
}

BOOL QMainFrame::IsOwnPresenter()
{
    return m_room.Rights().IsPresenter() ? TRUE : FALSE;
}

// ---------------------------------------------------------------- notifications

void QMainFrame::OnUserAdd(const ST_USER_INFO* user)
{
    if (user)
        m_room.OnUserAdd(*user);
}

void QMainFrame::OnUserRemove(WORD userId, BYTE)
{
    m_room.OnUserRemove(userId);
}

void QMainFrame::OnUserDeviceInfo(const ST_USER_INFO* user)
{
    if (user)
        m_room.OnUserDeviceInfo(*user);
}

void QMainFrame::OnUserLeadingStatus(WORD userId, BYTE status, BYTE extra)
{
    m_room.OnUserLeadingStatus(userId, status, extra);
}

void QMainFrame::OnUserType(WORD userId, BYTE userType)
{
    m_room.OnUserType(userId, userType);
}

void QMainFrame::OnConfMode(BYTE mode)
{
    m_room.OnConfMode(mode);
}

void QMainFrame::OnLeadingChanged(WORD userId, BYTE status)
{
    if (status != kPresenter)
        SetEditRight(TRUE, FALSE);
    else if (userId == GetMyUserID())
        SetEditRight(TRUE, TRUE);
    else
        SetEditRight(FALSE, FALSE);
}

// ---------------------------------------------------------------- the room's view: members

void QMainFrame::AddMember(const ST_USER_INFO& user)
{
    m_chat->AddMember(user);
    if (m_pDlgUserList)
        m_pDlgUserList->AddUser(&user);
    m_videoCycle.AddUser(user.wUserID);
    if (m_pDlgInfoBar && m_pUserManager)
        m_pDlgInfoBar->SetUserCount(m_pUserManager->GetUserCount());
    const std::string name = Field(user.szUserName, sizeof(user.szUserName));
    std::snprintf(m_szOnlineName, sizeof(m_szOnlineName), "%s", name.c_str());
    Queue([this] { OnMemberOnline(); });
}

void QMainFrame::RemoveMember(WORD userId)
{
    // Named while the member table and the member list still hold him.
    std::string name = UserName(userId);
    if (name.empty() && m_pDlgUserList)
        if (const ST_USER_LIST_ITEM* row = m_pDlgUserList->FindUser(userId))
            name = Field(row->szUserName, sizeof(row->szUserName));
    m_chat->RemoveMember(userId);
    if (m_pDlgUserList)
        m_pDlgUserList->RemoveUser(userId);
    for (int k = 0; k < kCamerasPerMember; ++k)
        MediaVideoStop(static_cast<WORD>(userId + k));
    m_pScreenShare->OnMemberLeft(userId);
    m_videoCycle.RemoveUser(userId);
    m_fileSend->OnMemberLeft(userId);
    // The full-screen video may have been the leaver's.
    if (m_bFullScreenVideo) {
        m_bFullScreenVideo = FALSE;
        ShowVideoFullScreen(0, FALSE);
    }
    // The member is still counted while the table reports his leaving.
    if (m_pDlgInfoBar && m_pUserManager)
        m_pDlgInfoBar->SetUserCount(std::max(0, m_pUserManager->GetUserCount() - 1));
    if (!name.empty()) {
        ShowStatusText(FormatLang(UserFormat("IDS_USER", "IDS_LOGOUT"), {name, std::to_string(userId)}));
    } else {
        const std::string format = EscapePercent(Lang("IDS_USER")) + "(%d) " + EscapePercent(Lang("IDS_LOGOUT"));
        ShowStatusText(FormatLang(format, {std::to_string(userId)}));
    }
}

void QMainFrame::UpdateMember(const ST_USER_INFO& user)
{
    // The rotation learns the present cameras.
    m_videoCycle.RemoveUser(user.wUserID);
    m_videoCycle.AddUser(user.wUserID);
    if (m_pDlgUserList)
        m_pDlgUserList->UpdateUser(&user);
}

void QMainFrame::SetUserLeadingStatus(WORD userId, BYTE status)
{
    if (m_pDlgUserList)
        m_pDlgUserList->SetUserLeadingStatus(userId, status);
}

void QMainFrame::SetUserType(WORD userId, BYTE userType)
{
    if (m_pDlgUserList)
        m_pDlgUserList->SetUserType(userId, userType);
}

void QMainFrame::ShowOwnLeadingStatus(BYTE status)
{
    if (m_pDlgControl)
        m_pDlgControl->SetLeadingState(status);
    // A presenter again later sends the whole arrangement.
    if (status != kPresenter)
        m_layoutSync.ForgetLastSent();
}

void QMainFrame::ShowOwnUserType(BYTE userType)
{
    if (m_pDlgControl)
        m_pDlgControl->SetUserType(userType);
}

void QMainFrame::ShowRoomMode(BYTE mode)
{
    if (m_pDlgControl)
        m_pDlgControl->SetConfMode(mode);
    // Chair mode begins under this presenter: the members get the whole arrangement.
    if (mode == kRoomModeChair && IsOwnPresenter()) {
        m_layoutSync.ForgetReceived();
        m_layoutSync.ForgetLastSent();
    }
}

// ---------------------------------------------------------------- the room's view: presenter

void QMainFrame::GrantEditRight(bool edit, bool refresh)
{
    SetEditRight(edit ? TRUE : FALSE, refresh ? TRUE : FALSE);
}

void QMainFrame::SetWhiteboardMode(int mode)
{
    if (m_pDlgWhiteBoard)
        m_pDlgWhiteBoard->SetPointerSync(mode != 0 ? TRUE : FALSE);
}

void QMainFrame::StopViewingShares()
{
    m_pScreenShare->StopViewing();
    m_pMediaShare->StopReceiving();
}
