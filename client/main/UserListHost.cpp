#include "client/main/UserListHost.h"

#include "client/main/ClientSettings.h"
#include "client/main/MainFrame.h"
#include "client/panels/DlgRemoteControl.h"

bool CUserListHost::HasManageRight()
{
    return m_frame.HasManageRight() != FALSE;
}

bool CUserListHost::IsOwnScreenBroadcasting()
{
    return m_frame.ScreenBroadcastState() != 0;
}

void CUserListHost::SendScreenControlRight(WORD userId, BYTE grant)
{
    m_frame.SendScreenControlRight(userId, grant);
}

void CUserListHost::SendRemoteControlRequest(WORD userId, BYTE request)
{
    m_frame.SendRemoteControlRequest(userId, request);
}

int CUserListHost::RemoteAssistState()
{
    const CDlgRemoteControl* dialog = m_frame.RemoteControl();
    return dialog ? dialog->SessionState() : 0;
}

bool CUserListHost::OffersRemoteControl()
{
    return g_clientSettings.useRemoteControl != 0;
}

void CUserListHost::ShowDeviceParam(WORD userId)
{
    m_frame.ShowDeviceParam(userId);
}

bool CUserListHost::FindUserGroup(WORD userId, DWORD* group)
{
    const ST_USER_INFO* user = m_frame.Room().Members().Find(userId);
    if (user == nullptr)
        return false;
    *group = CRoomMembers::GroupOf(user->bPrivateData);
    return true;
}

DWORD CUserListHost::OwnGroup()
{
    return m_frame.Room().Members().OwnGroup();
}
