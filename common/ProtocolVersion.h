#pragma once

#include "platform/WinTypes.h"

// The version every message header to the conference and audio/video servers carries.
constexpr DWORD QUVELAN_CMD_VERSION = 22;
