#pragma once
// Receives every decoded or captured picture of a renderer (the client's per-window
// recorder). Called on the renderer's thread with no lock of the renderer held.

#include "platform/WinTypes.h"

class IVideoFrameSink {
public:
    virtual void OnVideoFrame(void* user, int width, int height, const BYTE* picture, int size) = 0;

protected:
    ~IVideoFrameSink() = default;
};
