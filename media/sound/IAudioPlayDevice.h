#pragma once
// A playback device as the audio engine drives it: the callback gets the block just
// played (the echo reference) and hands back the next block to play.

#include "media/sound/IAudioCaptureDevice.h"

class IAudioPlayDevice {
public:
    virtual bool Start(int device, const WAVEFORMATEX* engineFormat, int blockBytes) = 0;
    virtual void Stop() = 0;
    virtual void SetCallback(AudioBlockCallback fn, void* ctx) = 0;
    virtual void GetFormat(WAVEFORMATEX* out) = 0;
    virtual ~IAudioPlayDevice() = default;
};
