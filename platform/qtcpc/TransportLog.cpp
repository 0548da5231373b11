/*
 * Keeps the module's log in an atomic pointer, so threads may log while another sets it; each line
 * is formatted into a fixed buffer first.
 */
#include "platform/qtcpc/ITransportLog.h"

#include <atomic>
#include <cstdio>

namespace qtcpc {

namespace {
std::atomic<ITransportLog*> g_log{nullptr};
}

void SetTransportLog(ITransportLog* log)
{
    g_log.store(log);
}

ITransportLog* TransportLog()
{
    return g_log.load();
}

void LogLine(int level, const char* format, ...)
{
    ITransportLog* log = g_log.load();
    if (log == nullptr) {
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    // Lines over 1023 characters are cut, losing their newline.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log->WriteLine(level, text);
}

}  // namespace qtcpc
