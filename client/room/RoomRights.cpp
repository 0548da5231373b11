/*
 * Answers each permission from the copied State alone, and only MayManage and LeadsLayout also
 * require inRoom.
 */
#include "client/room/RoomRights.h"

bool CRoomRights::MayManage() const
{
    return m_state.inRoom && (m_state.roomMode == kRoomModeFree || IsPresenter() || IsChair());
}

bool CRoomRights::MayRecord() const
{
    return m_state.recordFlag || IsChair();
}

bool CRoomRights::MayEdit() const
{
    return m_state.roomMode != kRoomModeChair || IsPresenter();
}

bool CRoomRights::LeadsLayout() const
{
    return m_state.inRoom && m_state.roomMode == kRoomModeChair && IsPresenter();
}
