#pragma once
// The [QVStream] settings of Quvelan.ini beside the library, read once on first use into
// process-wide values that every part reads. A value that is not a plain unsigned number,
// or lies outside what its key allows, is logged and its default used.

#include <string>

#include "platform/WinTypes.h"

struct StreamSettings {
    DWORD CapFrameNum = 15;
    DWORD SendBufMaxSize = 20;
    DWORD SendBufMinSize = 2;
    DWORD CapModMin = 1;
    DWORD VideoSampleSize = 20480;
    DWORD AudioSampleSize = 8192;
    DWORD SendPackSize = 4000;
    DWORD BufOffset = 32;
    DWORD DropCount = 5;
    DWORD HeadSkip = 25;
    DWORD TailSkip = 0;
    DWORD VideoDelay = 1200;
    DWORD VideoBitrate = 256000;
    DWORD VideoKeyInter = 2;
    DWORD VideoQuality = 85;
    DWORD AudioQuality = 85;
    DWORD AudioBufSize = 40;
    DWORD AudioPlaySize = 4;
    DWORD VideoBufSize = 25;
    DWORD DecInternal = 66;
    DWORD DecPushInternal = 1000;
    DWORD VideoBufferCut = 50;
    DWORD RecKeyInternal = 2000;
    DWORD NetActiveTime = 20000;

    // The section from the ini file; missing, junk or out-of-range keys keep their defaults.
    static StreamSettings Read(const std::string& iniPath);
};

// The values the library reads; a test may replace them before it makes any object.
StreamSettings& StreamConfig();
