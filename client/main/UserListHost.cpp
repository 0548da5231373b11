/*
 * Answers the member list by forwarding each request at the moment it is made: to the frame's
 * screen-share and device controllers, to the room's member table, to the client settings or to
 * the room-transfer dialog. Nothing is cached here, so each answer reflects the frame's state at
 * the time of the call.
 */
#include "client/main/UserListHost.h"

#include "client/panels/ClientSettings.h"
#include "client/main/MainFrame.h"
#include "client/panels/DlgRoomTransfer.h"

bool CUserListHost::HasManageRight()
{
    return m_frame.HasManageRight() != FALSE;
}

bool CUserListHost::IsOwnScreenBroadcasting()
{
    // Gives true for any nonzero broadcast state, either 1 or 2.
    return m_frame.ScreenShareController().ScreenBroadcastState() != 0;
}

void CUserListHost::SendScreenControlRight(WORD userId, BYTE grant)
{
    m_frame.ScreenShareController().SendScreenControlRight(userId, grant);
}

void CUserListHost::SendRemoteControlRequest(WORD userId, BYTE request)
{
    m_frame.ScreenShareController().SendRemoteControlRequest(userId, request);
}

int CUserListHost::RemoteAssistState()
{
    return m_frame.ScreenShareController().AssistanceState();
}

bool CUserListHost::OffersRemoteControl()
{
    return g_clientSettings.useRemoteControl != 0;
}

void CUserListHost::ShowDeviceParam(WORD userId)
{
    m_frame.Devices().ShowDeviceParam(userId);
}

bool CUserListHost::FindUserGroup(WORD userId, DWORD* group)
{
    const ST_USER_INFO* user = m_frame.Room().Members().Find(userId);
    // For an unknown member the result is false and group is left as it was.
    if (user == nullptr)
        return false;
    *group = CRoomMembers::GroupOf(user->bPrivateData);
    return true;
}

DWORD CUserListHost::OwnGroup()
{
    return m_frame.Room().Members().OwnGroup();
}

std::vector<std::string> CUserListHost::TransferRoomNames()
{
    std::vector<std::string> names;
    // Without a room-transfer dialog the list is empty.
    if (const CDlgRoomTransfer* rooms = m_frame.RoomTransfer())
        for (const RoomListRow& row : rooms->Rows())
            names.push_back(row.name);
    return names;
}

void CUserListHost::TransferUser(WORD userId, int row)
{
    // The row is an index into the order of the names that TransferRoomNames returned; without a
    // dialog, nothing happens.
    if (CDlgRoomTransfer* rooms = m_frame.RoomTransfer())
        rooms->TransferUser(userId, row);
}
