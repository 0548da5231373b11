/*
 * Keeps one process-wide engine log, built on first use, that writes at error level to the
 * debugger and to a file opened later by path.
 */
#include "media/video/VideoLog.h"

#include <cstdarg>

namespace {

// File output on from the start; the file itself comes with the engine's first user.
class CVideoEngineLog final : public CTraceLog {
public:
    CVideoEngineLog() : CTraceLog(TRACE_OUTPUT_DEBUGGER | TRACE_OUTPUT_FILE, TRACE_LEVEL_ERROR, nullptr, 0)
    {
        SetFileCap(0);
        SetCrLfEnding(false);
    }
};

}  // namespace

CTraceLog& VideoEngineLog()
{
    // A function-local static is built once, even under concurrent first calls.
    static CVideoEngineLog log;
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
    if (log.IsFileOpen())
        return true;
    // This goes only to the outputs that are still working, since the file did not open.
    log.Write("Error opening log file %s\n", path.c_str());
    return false;
}

void CloseVideoEngineLog()
{
    VideoEngineLog().Close();
}
