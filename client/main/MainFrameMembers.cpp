#include "client/main/MainFrame.h"

// Members, presenter, chair and the room mode: the room (CRoom) decides, its view
// (CRoomViewController) shows it in the member list, the control panel, the chat panel and
// the status lines.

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
    if (user == nullptr)
        return;
    m_room.OnUserAdd(*user);
    // What this client got before the member list named him: his layout, his share.
    const WORD userId = user->wUserID;
    m_room.Relay().OnMemberArrived(userId);
    m_pScreenShare->FollowRoomRecord(userId);
    m_pMediaShare->FollowRoomRecord(userId);
    // The members follow the presenter's layout as he changes it; a newcomer gets it now.
    if (userId != GetMyUserID())
        SendLayoutStateTo(userId);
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
