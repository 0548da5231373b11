/*
 * Writes trace lines of level 1 or lower to stderr with a "qtcpc: " prefix and a newline; higher
 * levels are dropped.
 */
#include "platform/qtcpc/TransportTrace.h"

#include <cstdarg>
#include <cstdio>

void TransportTrace(int level, const char* format, ...)
{
    if (level > 1) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::fputs("qtcpc: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}
