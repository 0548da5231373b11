#pragma once
// How many messages of one command the reference whiteboard server received from a user.

#include <cstddef>

#include "testing/servers/whiteboard/WBServer.h"

namespace wbtest {

inline std::size_t CountReceived(CWBServer& server, DWORD user, WORD command)
{
    std::size_t n = 0;
    for (const auto& m : server.ReceivedFrom(user))
        if (m.size() >= 6 && (m[4] | m[5] << 8) == command)
            ++n;
    return n;
}

}  // namespace wbtest
