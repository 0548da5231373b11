#pragma once
// The library's start-up state: the program's paths and skin, the page-file flags of the
// configuration ini ([WBFileControl] OpenFile=, SaveFile=) and the background colour of
// empty frame areas. Built once before the first whiteboard object; UI thread only.

#include "platform/WinTypes.h"

extern int g_nOpenFile;      // toolbar shows its open button when nonzero
extern int g_nSaveFile;      // toolbar shows its save button when nonzero
extern COLORREF g_crWBBack;  // the skin's list colour

// Program folder, ini paths and skin (unless the host set the paths already), then the
// flags and the background colour. Runs its work once per loaded library.
void InitWBModule();
// The free-hand stroke's "too long" warning as the suite's message box (InitWBModule
// installs it).
void InstallStrokeNotice();
// Reads the two flags from g_strConfigIni (default 0 each).
void ReadWBFileControl();
