#pragma once
// The part of the file transfer client the upgrade program uses, loaded from the
// program's own folder (the client copied it there with the program), so the installer
// may replace the client's copy meanwhile.

#include <string>

#include "platform/WinTypes.h"

struct QuvlFApi {
    int (*RecFile)(DWORD, const BYTE*, DWORD, const char* const*, const char*, int, int, BOOL, WORD) = nullptr;
    int (*GetRecState)(int, int*, int*, int*) = nullptr;
    int (*StopRec)(int) = nullptr;

    bool Loaded() const { return RecFile && GetRecState && StopRec; }
};

// Loads "libQuvlF.so" from folder (ending in '/'); false (and a reason) when it cannot.
bool LoadQuvlF(const std::string& folder, QuvlFApi& api, std::string& why);
