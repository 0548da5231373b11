#pragma once
// A capture device as the audio engine drives it: blocks of the engine format reach the
// callback, which may swap in another buffer of the same size.

#include "media/audio/AudioBuffer.h"
#include "media/audio/WaveFormat.h"

using AudioBlockCallback = int (*)(void* ctx, CAudioBuffer** block);

class IAudioCaptureDevice {
public:
    virtual void SetCallback(void* ctx, AudioBlockCallback fn) = 0;
    virtual bool StartCapture(int device, const WAVEFORMATEX* engineFormat, int blockBytes) = 0;
    virtual void Stop() = 0;
    virtual ~IAudioCaptureDevice() = default;
};
