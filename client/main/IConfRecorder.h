#pragma once
// A running conference recording as the main dialog feeds it: the arrangement's command
// records, and the screen recorder's area. The main frame attaches them while a recording
// runs; the main dialog writes on the UI thread only.

#include "outside/screen/IScreenRecorder.h"

class IConfRecorder {
public:
    // One record of the command stream (flag 1 for the arrangement).
    virtual void WriteCommand(int flag, const void* data, int length) = 0;

protected:
    ~IConfRecorder() = default;
};
