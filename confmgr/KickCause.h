#pragma once
// Why the server removed this member: the result code of its RESPONSE_KICK_USER. A chair's
// removal carries 0 with the chair's reason and wait; any other code is the server's own.

#include "platform/WinTypes.h"

class IConfManager;

constexpr WORD KICK_BY_CHAIR = 0;
constexpr WORD KICK_LOGGED_IN_ELSEWHERE = 1;  // the member entered the room again from another client

extern "C" {
// The result code of the last removal of this client the manager received (during or after
// IConfNotify::OnKickUser); 0 for none, or for a manager not made by QV_CreateConfManager.
QV_EXPORT WORD QV_GetKickCause(IConfManager* manager);
}
