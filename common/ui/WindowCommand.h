#pragma once
// The command message a window sends its owner: wParam's low word is the command id.

#include "platform/WinTypes.h"

constexpr UINT WM_COMMAND = 0x0111;
