#pragma once
// The engine's audio frame descriptor, handed between the engine, the send-side
// processor, the jitter buffers and the stream facade.

#include "platform/WinTypes.h"

struct ST_AUDIO_FRAME {
    DWORD kind;       // 1: local capture, 0 otherwise
    DWORD sourceId;   // media id of the member (0 = local)
    DWORD codecId;    // codec table id of the payload
    DWORD fecFrames;  // 0: plain packet; else codec frames per FEC group
    DWORD sequence;   // packet sequence number (16-bit on the wire)
    DWORD timeMs;     // time stamp, 0 when not set
    DWORD length;     // payload bytes (on entry to the send processor: its capacity)
    BYTE* data;
};
