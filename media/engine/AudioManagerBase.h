#pragma once
// What the engine asks of its device side: start and stop the two devices, the
// device-level settings, and the two device callbacks (a captured block, a block to
// play).

#include "media/audio/AudioBuffer.h"
#include "platform/WinTypes.h"

class CAudioManagerBase {
public:
    virtual int StartCapture(int device) = 0;
    virtual void StopCapture() = 0;
    virtual int StartPlay(int device) = 0;
    virtual void StopPlay() = 0;
    // 1 when the id is known and *value was written.
    virtual int GetParam(DWORD id, int* value) = 0;
    virtual int SetParam(DWORD id, int* value) = 0;
    virtual ~CAudioManagerBase() = default;
    // A captured block of the engine format.
    virtual int HandleCapAudioData(CAudioBuffer** block) = 0;
    // The block just played comes in; the block to play goes out in its place.
    virtual int ReadData(CAudioBuffer** block) = 0;
};
