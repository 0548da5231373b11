#pragma once
// Takes media packets verbatim into a conference recording.

#include "platform/WinTypes.h"

class IRecordAVSink {
public:
    virtual ~IRecordAVSink() = default;
    // bFlag: 1 for the start of a video frame (or an audio packet), else 0.
    virtual void WriteVideo(BOOL bFlag, const BYTE* pPacket, int nLength) = 0;
    virtual void WriteAudio(BOOL bFlag, const BYTE* pPacket, int nLength) = 0;
};
