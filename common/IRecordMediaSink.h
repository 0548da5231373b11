#pragma once
// Takes the shared media file's stream into a conference recording. Called on the
// streaming library's threads.

#include "platform/WinTypes.h"

class IRecordMediaSink {
public:
    // dwHeader: 1 for the stream's format block, 0 for stream data.
    virtual void WriteMedia(DWORD dwHeader, const void* pData, DWORD dwLen) = 0;

protected:
    ~IRecordMediaSink() = default;
};
