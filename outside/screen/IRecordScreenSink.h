#pragma once
// Where a screen recorder hands its records. Called on the recorder's own thread.

#include "platform/WinTypes.h"

class IRecordScreenSink {
public:
    // One record of screen data; its flag is stored as the record id.
    virtual void WriteScreen(DWORD dwFlag, const void* pData, WORD wLen) = 0;
    // Kept for callers that pass extra screen facts; recorders may ignore it.
    virtual void OnScreenInfo(DWORD, DWORD, DWORD) {}

protected:
    ~IRecordScreenSink() = default;
};
