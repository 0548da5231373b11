/*
 * RouteAvLogToVideoLog sends libavutil's log messages to the video log. The first call installs a
 * callback process-wide; std::call_once makes later or concurrent calls do nothing. The callback
 * keeps warnings and anything more severe, and formats each message into one line of at most 512
 * bytes (a longer one is cut). It writes that line at TRACE_LEVEL_DETAIL.
 */
#include "media/video/AvLog.h"

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "media/video/VideoLog.h"

namespace {

void Forward(void* avcl, int level, const char* format, va_list args)
{
    // libavutil's levels grow as severity falls, so this drops info, verbose and debug messages.
    if (level > AV_LOG_WARNING)
        return;
    char line[512];
    // prefix starts at 1, so each message gets its context's prefix; av_log_format_line2 may
    // update it.
    int prefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
    // The line is passed as an argument so that a % in it is not read as a format.
    WriteVideoLog(TRACE_LEVEL_DETAIL, "%s", line);
}

}  // namespace

void RouteAvLogToVideoLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&Forward); });
}
