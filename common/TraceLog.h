#pragma once
// The diagnostic log of a program or library: printf-style lines to the debugger
// channel, the console and a log file, a time line whenever the second changes, the
// previous run's file kept as ".bak", and a size cap on the file. A file another writer
// holds is left alone: the log then goes to "<name>.2.log" (up to ".9"), the first of them
// nobody holds.
// Never format a password, digest or session value into a line.

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/Clock.h"
#include "platform/Sync.h"

enum TRACE_OUTPUT_FLAGS {
    TRACE_OUTPUT_DEBUGGER = 1,
    TRACE_OUTPUT_FILE = 2,
    TRACE_OUTPUT_CONSOLE = 4,
};

enum TRACE_LEVEL {
    TRACE_LEVEL_ERROR = 1,
    TRACE_LEVEL_IMPORTANT = 2,
    TRACE_LEVEL_INFO = 3,
    TRACE_LEVEL_DETAIL = 4,
};

class CTraceLog {
public:
    static constexpr std::uint32_t kCap = 10485760;
    static constexpr int kMaxText = 1022;
    static constexpr int kMaxSiblings = 9;  // the file itself and ".2" to ".9"

    CTraceLog(int outputFlags, int level, const char* fileName, int append);
    virtual ~CTraceLog();

    void SetOutput(int flags);
    void SetLevel(int level);
    void Open(const char* fileName, int append);
    void Close();
    void WriteV(const char* format, va_list args);
    void WriteLevelV(int level, const char* format, va_list args);
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The debugger channel: stderr when QV_TRACE_STDERR is set, else nothing.
    // Tests capture it here.
    using DebugSink = std::function<void(const char* text, std::size_t length)>;
    void SetDebugSink(DebugSink sink);
    // The clock whose wall seconds drive the time lines (default: the system clock).
    void SetClock(qv::IClock* clock);

    bool IsFileOpen() const { return m_fd >= 0; }
    // The file the lines go to (the one asked for or a numbered sibling); empty when none.
    std::string FileName() const;
    std::uint32_t BytesWritten() const { return m_bytesWritten; }
    void SetBytesWritten(std::uint32_t n) { m_bytesWritten = n; }  // for tests of the cap
    // A log of its own kind (the video engine's): another file-size cap (0: none) and
    // lines kept as written instead of a final LF turned into CR LF.
    void SetFileCap(std::uint32_t cap);
    void SetCrLfEnding(bool on);

private:
    void Emit(const char* text, std::size_t length);

    bool m_fileOn = false;
    bool m_debuggerOn = false;
    bool m_consoleOn = false;
    int m_fd = -1;
    std::string m_fileName;
    mutable qv::CCriticalSection m_lock;
    int m_level = TRACE_LEVEL_INFO;
    std::time_t m_lastSecond = 0;
    std::uint32_t m_bytesWritten = 0;
    std::uint32_t m_cap = kCap;
    bool m_crlf = true;
    DebugSink m_debugSink;
    bool m_stderrDebug = false;
    qv::IClock* m_clock = nullptr;
};

// The module's own log object: debugger only, level 3, until the module opens its file.
extern CTraceLog g_TraceLog;

void WriteTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteTraceLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "<stem>.<n><extension>" for fileName "<stem><extension>": the name of a log's n-th sibling.
std::string NumberedLogName(const std::string& fileName, int n);

// Opens g_TraceLog on "<folder>log/<name>.log" with append off; what each module calls
// when it starts. folder ends in '/'. Returns the file the log went to, empty when none.
std::string OpenModuleTraceLog(const std::string& folder, const std::string& name);
