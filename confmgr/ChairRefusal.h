#pragma once
// Why the server refused a chair request: the result code of its refusal
// (RESPONSE_OBTAIN_CHAIR, whose body is empty). 0 gives no reason.

#include "platform/WinTypes.h"

class IConfManager;

constexpr WORD CHAIR_REFUSED_PASSWORD = 1;     // the chair password was wrong
constexpr WORD CHAIR_REFUSED_NO_PASSWORD = 2;  // the room has no chair password

extern "C" {
// The result code of the last chair refusal the manager received (during or after
// IConfNotify::OnObtainChair); 0 for none, or for a manager not made by QV_CreateConfManager.
QV_EXPORT WORD QV_GetChairRefusal(IConfManager* manager);
}
