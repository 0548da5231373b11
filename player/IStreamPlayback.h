#pragma once
// The media-stream playback of a recording's media records (the streaming library's
// playback object). The streaming library is not part of this build yet: the factory gives
// no object, and a missing playback simply drops its records.
//
// Created and freed on the UI thread; PlayData comes from the recording reader's thread.

#include <memory>

#include "platform/WinTypes.h"

class IStreamPlayback {
public:
    virtual ~IStreamPlayback() = default;
    virtual void PlayData(WORD id, const void* data, WORD length) = 0;
    // The host window moved or changed size.
    virtual void AdjustPlayArea() = 0;
};

// hWnd: the stream host window; device: the audio playback device. Null when the
// streaming library offers no playback.
std::unique_ptr<IStreamPlayback> CreateStreamPlayback(void* hWnd, int device);
