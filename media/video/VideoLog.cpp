#include "media/video/VideoLog.h"

#include <cstdarg>

CTraceLog& VideoEngineLog()
{
    static CTraceLog log(TRACE_OUTPUT_DEBUGGER, TRACE_LEVEL_ERROR, nullptr, 0);
    return log;
}

void WriteVideoLog(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VideoEngineLog().WriteLevelV(level, format, args);
    va_end(args);
}
