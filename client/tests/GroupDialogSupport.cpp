/*
 * Builds the fake host's member records, keeping each member's group number in the first bytes of
 * its private data, where SetGroup overwrites it later.
 */
#include "client/tests/GroupDialogSupport.h"

#include <cstring>

#include "platform/TextCodec.h"

namespace grouptest {

void FakeGroupHost::Add(WORD userId, const std::string& name, DWORD group)
{
    ST_USER_INFO user{};
    user.wUserID = userId;
    qv::WriteGbkField(name, user.szUserName, sizeof(user.szUserName));
    std::memcpy(user.bPrivateData, &group, sizeof(group));
    members.push_back(user);
}

void FakeGroupHost::SetGroup(WORD userId, DWORD group)
{
    // Every record with that id is updated; an unknown id changes nothing.
    for (ST_USER_INFO& user : members)
        if (user.wUserID == userId)
            std::memcpy(user.bPrivateData, &group, sizeof(group));
}

}  // namespace grouptest
