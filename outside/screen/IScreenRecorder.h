#pragma once
// Records an area of the screen as a stream of records (its own format, played back by
// the screen player). Start, SetRecordRect and Stop are called on one thread; the sink is
// called on the recorder's thread and never after Stop has returned.

#include "platform/WinTypes.h"

class IRecordScreenSink;

class IScreenRecorder {
public:
    // The area in screen coordinates (right and bottom exclusive); an empty area records
    // nothing until a later SetRecordRect gives one.
    virtual BOOL Start(int left, int top, int right, int bottom, IRecordScreenSink* sink) = 0;
    virtual void Stop() = 0;
    virtual void SetRecordRect(int left, int top, int right, int bottom) = 0;

protected:
    ~IScreenRecorder() = default;
};
