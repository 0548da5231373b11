#pragma once
// The media-stream playback of a recording's media records: the streaming library's
// playback object (QVStream_CreatePlayBack and its exports).
//
// Created and freed on the UI thread; PlayData comes from the recording reader's thread.

#include <memory>

#include "platform/WinTypes.h"

class IVideoRenderTarget;

class IStreamPlayback {
public:
    virtual ~IStreamPlayback() = default;
    virtual void PlayData(WORD id, const void* data, WORD length) = 0;
    // The host window moved or changed size.
    virtual void AdjustPlayArea() = 0;
};

// window: the stream host; device: the audio playback device. Null when the streaming
// library cannot make a playback.
std::unique_ptr<IStreamPlayback> CreateStreamPlayback(IVideoRenderTarget* window, int device);
