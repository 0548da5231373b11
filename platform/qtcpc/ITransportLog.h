#pragma once
// Where the transport's diagnostic lines go. The transport sits below the suite's trace
// log, so the module that starts it hands it a log; without one the lines are dropped.

#include <cstdarg>

namespace qtcpc {

// Same numbers as the trace log's levels.
enum TransportLogLevel {
    kLogError = 1,
    kLogImportant = 2,
    kLogInfo = 3,
};

class ITransportLog {
public:
    // One finished line, ending in a newline.
    virtual void WriteLine(int level, const char* text) = 0;

protected:
    ~ITransportLog() = default;
};

// The log of every handle and connection of this module; nullptr drops the lines. The log
// must outlive the transport's use.
void SetTransportLog(ITransportLog* log);
ITransportLog* TransportLog();

// Formats a line into the log, if one is set.
void LogLine(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qtcpc
