#pragma once
// A GUID as its usual 36-character text ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower
// case) and back: how the installer's GUID goes on the upgrade program's command line
// and how the setting "clientguid" is read.

#include "confmgr/ConfProtocol.h"

// text: at least 37 bytes. 1, or 0 for a null buffer.
int GuidToString(const GUID& guid, char* text);
// 1 when text is a well-formed GUID text (either case), else 0 and guid is left alone.
int StringToGuid(const char* text, GUID* guid);
