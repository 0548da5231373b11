#pragma once
// The main camera's audio stream as the device configuration drives it. Called on the UI
// thread only.

#include "platform/WinTypes.h"

class ICaptureAudio {
public:
    virtual ~ICaptureAudio() = default;
    virtual BOOL StartCapture(int device) = 0;
    virtual void StopCapture() = 0;
    virtual BOOL StartPlay(int device) = 0;
    virtual void StopPlay() = 0;
    // Nonzero when the value was taken.
    virtual BOOL SetParam(DWORD id, int* value) = 0;
};

// Audio parameter ids.
enum : DWORD {
    kAudioParamNoiseSuppression = 1,
    kAudioParamEchoCancel = 2,
    kAudioParamAutoGain = 3,
    kAudioParamAutoVolume = 4,
    kAudioParamLocalPlay = 9,
    kAudioParamSilence = 103,
    kAudioParamFecLevel = 104,
    kAudioParamCodec = 107,
};
