#include "common/TraceLog.h"

#include "platform/DataDir.h"
#include "platform/Process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Built before any other static object of the module, so their constructors may log.
CTraceLog g_TraceLog __attribute__((init_priority(101))) (TRACE_OUTPUT_DEBUGGER, TRACE_LEVEL_INFO, nullptr, 0);

namespace {

using Guard = std::lock_guard<qv::CCriticalSection>;

// One write(2), retried only when a signal interrupted it; bytes written or -1.
ssize_t WriteOnce(int fd, const char* text, std::size_t length)
{
    ssize_t n;
    do {
        n = ::write(fd, text, length);
    } while (n < 0 && errno == EINTR);
    return n;
}

// The writer's lock on an open log file: false when another writer holds it. It goes
// with the descriptor.
bool TryLockWriter(int fd)
{
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// Opens fileName in the folder dirFd for this writer, rotating it to ".bak" first unless
// appending; -1 when it cannot, with held set when another writer holds the file.
int OpenWriter(int dirFd, const std::string& fileName, bool append, bool& held)
{
    held = false;
    if (fileName.empty() || fileName.size() + sizeof(".bak") > PATH_MAX)
        return -1;
    if (!append) {
        int current = ::openat(dirFd, fileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (current >= 0) {
            held = !TryLockWriter(current);
            ::close(current);
        }
        if (held)
            return -1;
        const std::string backup = fileName + ".bak";
        ::unlinkat(dirFd, backup.c_str(), 0);
        ::renameat(dirFd, fileName.c_str(), dirFd, backup.c_str());
    }
    // What a program logs is its user's business alone.
    int fd = ::openat(dirFd, fileName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && !TryLockWriter(fd)) {
        ::close(fd);
        held = true;
        return -1;
    }
    return fd;
}

}  // namespace

std::string NumberedLogName(const std::string& fileName, int n)
{
    const std::size_t slash = fileName.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot <= base)
        dot = fileName.size();
    return fileName.substr(0, dot) + "." + std::to_string(n) + fileName.substr(dot);
}

CTraceLog::CTraceLog(int outputFlags, int level, const char* fileName, int append)
{
    m_stderrDebug = std::getenv("QV_TRACE_STDERR") != nullptr;
    SetOutput(outputFlags);
    SetLevel(level);
    if ((outputFlags & TRACE_OUTPUT_FILE) && fileName)
        Open(fileName, append);
}

CTraceLog::~CTraceLog()
{
    Close();
}

void CTraceLog::SetOutput(int flags)
{
    Guard guard(m_lock);
    m_debuggerOn = (flags & TRACE_OUTPUT_DEBUGGER) != 0;
    if (flags & TRACE_OUTPUT_FILE) {
        m_fileOn = true;
    } else {
        Close();
        m_fileOn = false;
    }
    // The console is the process's standard output; there is nothing to allocate.
    m_consoleOn = (flags & TRACE_OUTPUT_CONSOLE) != 0;
}

void CTraceLog::SetLevel(int level)
{
    Guard guard(m_lock);
    m_level = level;
}

void CTraceLog::Open(const char* fileName, int append)
{
    if (!fileName)
        return;
    Close();
    Guard guard(m_lock);
    m_fileOn = true;
    m_fileName.clear();
    // A log another writer holds (a second client of the same folder) is neither rotated
    // nor shared: this writer takes the first free numbered sibling instead. When none is
    // free, or a file cannot be created, the lines go to the debugger.
    // In the data folder the log's folder is opened through the checked one.
    std::string base;
    const int dir = qv::OpenFolderOf(fileName, base);
    int fd = -1;
    for (int n = 1; n <= kMaxSiblings && fd < 0 && dir != -1; ++n) {
        bool held = false;
        fd = OpenWriter(dir, n == 1 ? base : NumberedLogName(base, n), (append & 0xFF) != 0, held);
        if (fd >= 0)
            m_fileName = n == 1 ? std::string(fileName) : NumberedLogName(fileName, n);
        else if (!held)
            break;
    }
    if (dir >= 0)
        ::close(dir);
    if (fd < 0) {
        m_fileOn = false;
        m_debuggerOn = true;
        return;
    }
    if (append & 0xFF)
        ::lseek(fd, 0, SEEK_END);
    else if (::ftruncate(fd, 0) != 0) {
        // A file we cannot empty is still written from its start.
    }
    m_fd = fd;
}

std::string CTraceLog::FileName() const
{
    Guard guard(m_lock);
    return m_fileName;
}

void CTraceLog::Close()
{
    Guard guard(m_lock);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_fileName.clear();
    m_bytesWritten = 0;
}

void CTraceLog::WriteV(const char* format, va_list args)
{
    Guard guard(m_lock);
    qv::IClock& clock = m_clock ? *m_clock : qv::DefaultClock();
    std::time_t now = clock.WallSeconds();
    if (now != m_lastSecond) {
        m_lastSecond = now;
        char stamp[32];
        char line[32];
        if (ctime_r(&now, stamp) && std::strlen(stamp) >= 24) {
            std::memcpy(line, stamp, 24);
            std::memcpy(line + 24, "\r\n", 2);
            Emit(line, 26);
        }
    }

    char text[kMaxText + 2];
    int result = std::vsnprintf(text, kMaxText + 1, format ? format : "", args);
    std::size_t length = result < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(result), kMaxText);
    text[length] = '\0';
    if (m_crlf && length >= 1 && text[length - 1] == '\n') {
        text[length - 1] = '\r';
        text[length] = '\n';
        text[++length] = '\0';
    }
    if (length > 0)
        Emit(text, length);
}

void CTraceLog::WriteLevelV(int level, const char* format, va_list args)
{
    Guard guard(m_lock);
    if (level > m_level)
        return;
    WriteV(format, args);
}

void CTraceLog::Write(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

void CTraceLog::SetFileCap(std::uint32_t cap)
{
    Guard guard(m_lock);
    m_cap = cap;
}

void CTraceLog::SetCrLfEnding(bool on)
{
    Guard guard(m_lock);
    m_crlf = on;
}

void CTraceLog::SetDebugSink(DebugSink sink)
{
    Guard guard(m_lock);
    m_debugSink = std::move(sink);
}

void CTraceLog::SetClock(qv::IClock* clock)
{
    Guard guard(m_lock);
    m_clock = clock;
}

void CTraceLog::Emit(const char* text, std::size_t length)
{
    if (m_debuggerOn) {
        if (m_debugSink)
            m_debugSink(text, length);
        else if (m_stderrDebug)
            qv::WriteNoSigpipe(STDERR_FILENO, text, length);
    }
    // A console whose reader went away must not end the program.
    if (m_consoleOn)
        qv::WriteNoSigpipe(STDOUT_FILENO, text, length);
    // Tested before each write: the write that crosses the cap completes, later ones stop.
    if (m_fileOn && m_fd >= 0 && (m_cap == 0 || m_bytesWritten < m_cap)) {
        ssize_t n = WriteOnce(m_fd, text, length);
        if (n > 0)
            m_bytesWritten += static_cast<std::uint32_t>(n);
    }
}

void WriteTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    g_TraceLog.WriteV(format, args);
    va_end(args);
}

void WriteTraceLevel(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    g_TraceLog.WriteLevelV(level, format, args);
    va_end(args);
}

std::string OpenModuleTraceLog(const std::string& folder, const std::string& name)
{
    std::string path = folder + "log/" + name + ".log";
    g_TraceLog.Open(path.c_str(), 0);
    return g_TraceLog.FileName();
}
