#include "media/video/VideoLog.h"

#include <cstdarg>

CTraceLog& VideoEngineLog()
{
    static CTraceLog& log = [] () -> CTraceLog& {
        static CTraceLog made(TRACE_OUTPUT_DEBUGGER | TRACE_OUTPUT_FILE, TRACE_LEVEL_ERROR, nullptr, 0);
        made.SetFileCap(0);
        made.SetCrLfEnding(false);
        return made;
    }();
    return log;
}

void WriteVideoLog(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VideoEngineLog().WriteLevelV(level, format, args);
    va_end(args);
}

bool OpenVideoEngineLog(const std::string& path)
{
    CTraceLog& log = VideoEngineLog();
    log.Open(path.c_str(), 0);
    if (log.IsFileOpen()) return true;
    log.Write("Error opening log file %s\n", path.c_str());
    return false;
}

void CloseVideoEngineLog()
{
    VideoEngineLog().Close();
}
