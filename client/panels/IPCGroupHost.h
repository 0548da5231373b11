#pragma once
// What the private chat group dialogs need of the conference: the member table, the own
// id, new group ids and the group operations the main frame carries out. UI thread only.

#include <vector>

#include "confmgr/ConfProtocol.h"

class IPCGroupHost {
public:
    // A group has this many members at least and at most.
    static constexpr int kMinMembers = 2;
    static constexpr int kMaxMembers = 8;

    // A copy of every member record, in member-table order.
    virtual std::vector<ST_USER_INFO> Members() = 0;
    virtual WORD OwnUserId() = 0;
    virtual DWORD NewGroupID() = 0;
    virtual void JoinPrivateGroup(WORD userId, DWORD groupId) = 0;
    virtual void DismissPrivateGroup(DWORD groupId) = 0;
    // Tells the member to leave his group (TD_PRIVATE_GROUP_LEAVE).
    virtual void SendGroupLeave(WORD userId) = 0;

protected:
    ~IPCGroupHost() = default;
};
