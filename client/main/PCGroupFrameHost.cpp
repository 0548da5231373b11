/*
 * Adapts the main frame to the private chat group dialogs: members, own id and new group ids come
 * from the frame, and joins and dismissals go to the room's private groups.
 */
#include "client/main/PCGroupFrameHost.h"

#include "client/main/MainFrame.h"
#include "client/room/RoomRules.h"

std::vector<ST_USER_INFO> CPCGroupFrameHost::Members()
{
    // GetUserArray hands over an array this host frees with delete[] after copying it; a null
    // array or a count of 0 or less gives an empty list.
    ST_USER_INFO* users = nullptr;
    const int count = m_frame.GetUserArray(&users);
    std::vector<ST_USER_INFO> copy;
    if (users && count > 0)
        copy.assign(users, users + count);
    delete[] users;
    return copy;
}

WORD CPCGroupFrameHost::OwnUserId()
{
    return m_frame.GetMyUserID();
}

DWORD CPCGroupFrameHost::NewGroupID()
{
    return m_frame.NewGroupID();
}

void CPCGroupFrameHost::JoinPrivateGroup(WORD userId, DWORD groupId)
{
    m_frame.Room().Groups().JoinPrivateGroup(userId, groupId);
}

void CPCGroupFrameHost::DismissPrivateGroup(DWORD groupId)
{
    m_frame.Room().Groups().DismissPrivateGroup(groupId);
}

void CPCGroupFrameHost::SendGroupLeave(WORD userId)
{
    m_frame.SendUserData(userId, TD_PRIVATE_GROUP_LEAVE, nullptr, 0);
}
