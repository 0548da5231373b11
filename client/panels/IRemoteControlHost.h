#pragma once
// The remote-assistance window's side of its feature: the request, the answer and the end
// go to the peer as relayed data; status lines go to the room's chat. UI thread only.

#include <string>

#include "platform/WinTypes.h"

class IRemoteControlHost {
public:
    // value: nonzero asks the member to share his screen, 0 withdraws the request.
    virtual void SendRemoteControlRequest(WORD userId, BYTE value) = 0;
    // answer: 0 refused, 1 accepted (with this assistance's key), 2 ended.
    virtual void SendRemoteControlReply(WORD userId, BYTE answer) = 0;
    virtual void ShowStatusText(const std::string& text) = 0;

protected:
    ~IRemoteControlHost() = default;
};
