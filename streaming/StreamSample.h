#pragma once
// A received frame queued for playing: it keeps its pooled buffer and points into it.

#include <memory>

#include "streaming/NSSBufferAllocator.h"
#include "streaming/StreamFormats.h"

struct CAudioSample {
    qvstream::AudioHead head;
    NSSBufferPtr buffer;
    const BYTE* data = nullptr;
    DWORD length = 0;
};

struct CVideoSample {
    qvstream::VideoHead head;
    NSSBufferPtr buffer;
    const BYTE* data = nullptr;
    DWORD length = 0;
};

using AudioSamplePtr = std::shared_ptr<CAudioSample>;
using VideoSamplePtr = std::shared_ptr<CVideoSample>;
