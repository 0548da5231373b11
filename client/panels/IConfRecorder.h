#pragma once
// A running conference recording as the window's arrangement feeds it: the arrangement's
// command records. The recording controller attaches it while a recording runs and writes
// on the UI thread only.

#include "outside/screen/IScreenRecorder.h"

class IConfRecorder {
public:
    // One record of the command stream (flag 1 for the arrangement).
    virtual void WriteCommand(int flag, const void* data, int length) = 0;

protected:
    ~IConfRecorder() = default;
};
