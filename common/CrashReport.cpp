/*
 * Reports fatal signals by appending a text report to a file whose path is fixed when the handler
 * is installed. InstallCrashHandler fills the globals the handler later reads (report path, probe
 * pipe, UTC offset), gives the main thread an alternate stack, and routes the five signals and
 * std::terminate here. When a signal arrives, CrashSignalHandler lets only the first crashing
 * thread go on and locks the file against other processes. WriteReport then writes a header, the
 * exception code mapped from the signal, the fault location resolved against /proc/self/maps, the
 * registers and a frame-pointer call stack. The handler then restores the default action and
 * raises the signal again, so the process ends as that signal would end it.
 */
#include "common/CrashReport.h"

#include "platform/DataDir.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

// Everything the signal handler does goes through write(2) and read(2) with our own
// formatting: the process is in an unknown state, so no locks, no allocation, no stdio.

namespace {

// Pairs a code that WriteReport prints with the name GetExceptionName returns for it.
struct NamedCode {
    std::uint32_t code;
    const char* name;
};

// GetExceptionName searches this table in order. Apart from kCppExceptionCode, every code
// ExceptionCodeFor can return is listed here, so a report for any signal except SIGABRT carries a
// name.
const NamedCode kExceptionNames[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

// SIGABRT is reported only when an uncaught C++ exception ended the program; a plain
// abort() is not an exception.
const int kSignals[] = {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT};
// The code an uncaught C++ exception carries on the original platform; it has no name.
constexpr std::uint32_t kCppExceptionCode = 0xE06D7363;
// This stack must hold the handler's own frames, including FindLogicalAddress's 4 KiB read buffer
// and the Line buffers, at a point where the thread's own stack is exhausted.
constexpr std::size_t kAltStackSize = 256 * 1024;
// Bounds the length of the report even when the frame chain is long and valid.
constexpr int kMaxFrames = 256;
// Tries, 10 ms apart, to get the report file to ourselves.
constexpr int kReportLockTries = 300;
// A fault this close to the stack pointer is the stack running out.
constexpr std::uintptr_t kStackOverflowReach = 64 * 1024;

// Filled once by InstallCrashHandler, so the handler can open the file without building a string.
char g_reportPath[PATH_MAX];
// Element [0] is the read end and [1] the write end of the pipe that Readable probes memory
// through. Both are -1 when the pipe could not be made, and Readable then reports nothing as
// readable.
int g_probePipe[2] = {-1, -1};
// Seconds east of UTC, taken once at install. WriteDateLine only adds this number, so a later
// daylight-saving change does not show in reports.
long g_utcOffset = 0;
// Set by the first crashing thread. exchange returns true to every later one.
std::atomic<bool> g_reporting{false};
// Set by CrashTerminateHandler so that the SIGABRT which follows it gets reported.
std::atomic<bool> g_uncaughtException{false};
std::terminate_handler g_previousTerminate = nullptr;
// The actions InstallCrashHandler replaced, one per kSignals entry, in the same order.
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

// A line being built in a fixed buffer; written out whole.
class Line {
public:
    // Each Line writes to one descriptor. Text beyond its 1024 bytes is dropped silently instead
    // of overflowing the buffer.
    explicit Line(int fd) : m_fd(fd) {}
    Line& Str(const char* s)
    {
        // A null string adds nothing.
        while (s && *s && m_n < sizeof m_buf)
            m_buf[m_n++] = *s++;
        return *this;
    }
    Line& Hex(std::uint64_t v, int width)
    {
        // Pads with zeros up to width. A value with more digits than width is printed whole, so
        // Hex(0x12345, 4) gives 12345. Sixteen digits cover any 64-bit value.
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[v & 0xF];
            v >>= 4;
        } while (v && n < 16);
        for (int i = n; i < width; ++i)
            Put('0');
        while (n > 0)
            Put(digits[--n]);
        return *this;
    }
    // Decimal, right-aligned with spaces to width (as "%2d").
    Line& Dec(long v, int width)
    {
        char digits[24];
        int n = 0;
        bool negative = v < 0;
        // Negating in unsigned arithmetic keeps LONG_MIN from overflowing.
        unsigned long u = negative ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative)
            digits[n++] = '-';
        // The padding goes before the sign, so Dec(-5, 3) gives " -5".
        for (int i = n; i < width; ++i)
            Put(' ');
        while (n > 0)
            Put(digits[--n]);
        return *this;
    }
    void Flush()
    {
        std::size_t done = 0;
        // Loops over short writes. An error, or a write of zero bytes, ends the loop and drops the
        // rest instead of retrying.
        while (done < m_n) {
            ssize_t w = ::write(m_fd, m_buf + done, m_n - done);
            if (w <= 0)
                break;
            done += static_cast<std::size_t>(w);
        }
        // Emptying the buffer lets the same Line be filled again.
        m_n = 0;
    }

private:
    void Put(char c)
    {
        if (m_n < sizeof m_buf)
            m_buf[m_n++] = c;
    }
    int m_fd;
    char m_buf[1024];
    std::size_t m_n = 0;
};

// True when len bytes at address can be read: the kernel copies them into a pipe or
// reports EFAULT, so a bad pointer never faults in here.
bool Readable(std::uintptr_t address, std::size_t len)
{
    // Address 0 is never probed, and nothing counts as readable without the pipe.
    if (address == 0 || g_probePipe[1] < 0)
        return false;
    // The kernel copies the bytes or fails with EFAULT. A write larger than the pipe can take
    // comes back short and counts as unreadable; the call stack only ever probes two words.
    ssize_t n = ::write(g_probePipe[1], reinterpret_cast<const void*>(address), len);
    if (n > 0) {
        char sink[64];
        // Drains what was just written so the next probe has room. Because the pipe is
        // non-blocking, the loop ends when read returns -1 on the empty pipe.
        while (::read(g_probePipe[0], sink, sizeof sink) > 0) {
        }
    }
    return n == static_cast<ssize_t>(len);
}

// Where an address lies: its module (the mapped ELF file), the number of the module's
// mapping that holds it (counted from 1, standing in for the section) and its offset from
// the module's load base.
struct LogicalAddress {
    // Stays 0, with offset 0 and an empty module, when the address lies in no mapping of a file.
    unsigned section = 0;
    std::uintptr_t offset = 0;
    char module[512] = {};
};

void CopyText(char* to, std::size_t capacity, const char* from)
{
    std::size_t n = 0;
    // Copies at most capacity - 1 characters and always writes the terminator, so capacity must be
    // at least 1.
    while (from[n] && n + 1 < capacity) {
        to[n] = from[n];
        ++n;
    }
    to[n] = '\0';
}

std::uintptr_t ParseHex(const char*& p)
{
    std::uintptr_t v = 0;
    for (;; ++p) {
        char c = *p;
        // Accepts only lowercase hex, as /proc/self/maps writes it. It stops at the first other
        // character and leaves p pointing at it.
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            return v;
        v = (v << 4) | static_cast<std::uintptr_t>(d);
    }
}

void FindLogicalAddress(std::uintptr_t address, LogicalAddress& out)
{
    // Reset first, so a failed open or an address that is not found leaves the zeroed result.
    out = LogicalAddress();
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char chunk[4096];
    char line[768];
    // Lines are built across 4096-byte reads. Characters beyond the 767th of a line are dropped,
    // so a very long path is cut short.
    std::size_t lineLen = 0;
    char currentPath[512] = {};
    std::uintptr_t currentBase = 0;
    unsigned index = 0;
    bool done = false;
    auto handleLine = [&](char* text) {
        // start-end perms offset dev inode path
        const char* p = text;
        std::uintptr_t start = ParseHex(p);
        // A line that does not start with a range is skipped without touching the running path,
        // base or index.
        if (*p++ != '-')
            return;
        std::uintptr_t end = ParseHex(p);
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;  // perms
        while (*p == ' ')
            ++p;
        std::uintptr_t fileOffset = ParseHex(p);
        for (int field = 0; field < 2; ++field) {  // dev, inode
            while (*p == ' ')
                ++p;
            while (*p && *p != ' ')
                ++p;
        }
        while (*p == ' ')
            ++p;
        // Anonymous and bracketed mappings clear the current path. The next file mapping therefore
        // starts a new count and a new base, even when it repeats the last path.
        if (*p != '/') {
            currentPath[0] = '\0';
            index = 0;
            return;
        }
        if (std::strcmp(p, currentPath) != 0) {
            CopyText(currentPath, sizeof currentPath, p);
            // The load base is the first mapping's start minus its file offset. For example, start
            // 0x7f00001000 with offset 0x1000 gives base 0x7f00000000, and an address 0x7f00002345
            // in a later mapping of the same file gets offset 0x2345.
            currentBase = start - fileOffset;
            index = 0;
        }
        ++index;
        // end is exclusive in the maps format.
        if (address >= start && address < end) {
            out.section = index;
            out.offset = address - currentBase;
            CopyText(out.module, sizeof out.module, currentPath);
            done = true;
        }
    };
    // Reading stops as soon as the address is found.
    while (!done) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n && !done; ++i) {
            if (chunk[i] == '\n') {
                line[lineLen] = '\0';
                handleLine(line);
                lineLen = 0;
            } else if (lineLen < sizeof line - 1) {
                line[lineLen++] = chunk[i];
            }
        }
    }
    ::close(fd);
}

std::uint32_t ExceptionCodeFor(int sig, const siginfo_t* info, std::uintptr_t stackPointer)
{
    switch (sig) {
    case SIGSEGV: {
        auto fault = reinterpret_cast<std::uintptr_t>(info->si_addr);
        // A fault within 64 KiB on either side of the stack pointer counts as a stack overflow.
        // With sp 0x7ffe0000, a fault at 0x7ffd8000 (32 KiB below it) gives STACK_OVERFLOW, while
        // a fault at 0x1000 gives ACCESS_VIOLATION.
        if (fault + kStackOverflowReach > stackPointer && fault < stackPointer + kStackOverflowReach)
            return 0xC00000FD;
        return 0xC0000005;
    }
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTSUB: return 0xC000008C;
        // Any other si_code, including FPE_FLTINV, maps to FLT_INVALID_OPERATION.
        default: return 0xC0000090;
        }
    case SIGILL: return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGBUS: return info->si_code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    // WriteReport reaches this case only after the handler chose to report a SIGABRT, which it
    // does only after an uncaught exception.
    case SIGABRT: return kCppExceptionCode;
    // Only a signal outside kSignals could get here.
    default: return 0xC0000025;
    }
}

// Days since 1970-01-01 to a civil date.
void CivilFromDays(long days, long& year, int& month, int& day)
{
    // The year is counted from March, so the months mp 0..9 are March to December and 10 and 11
    // are January and February, which is why those two add one to the year. Trace for days 0: era
    // 4, doe 135080, yoe 369, doy 306, mp 10, so day 1, month 1 and year 369 + 1600 + 1 = 1970.
    days += 719468;
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long doe = days - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

// Every line of the report ends in CR LF.
const char kSeparator[] = "//=====================================================\r\n";

void WriteDateLine(int fd)
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Local time from the offset captured at install.
    long local = static_cast<long>(now.tv_sec) + g_utcOffset;
    // Floor division, so a time before 1970 still gives secs in 0..86399. For example, local -1
    // gives days -1 and secs 86399.
    long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    long secs = local - days * 86400;
    long year;
    int month, day;
    CivilFromDays(days, year, month, day);
    Line(fd)
        .Dec(year, 4)
        .Str("\xE5\xB9\xB4")  // year
        .Dec(month, 2)
        .Str("\xE6\x9C\x88")  // month
        .Dec(day, 2)
        .Str("\xE6\x97\xA5 ")  // day
        .Dec(secs / 3600, 2)
        .Str(":")
        .Dec(secs / 60 % 60, 2)
        .Str(":")
        .Dec(secs % 60, 2)
        .Str("\r\n")
        .Flush();
}

struct Registers {
    std::uint64_t pc = 0, sp = 0, fp = 0;
};

Registers WriteRegisters(int fd, const ucontext_t* uc)
{
    Registers r;
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    auto reg = [g](int i) { return static_cast<std::uint64_t>(g[i]); };
    Line(fd).Str("\r\nRegisters:\r\n").Flush();
    const struct {
        const char* name;
        int index;
    } general[] = {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI},
                   {"RDI", REG_RDI}, {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11},
                   {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15}};
    Line line(fd);
    // All fourteen general registers go into one Line, at about 22 bytes each, which fits well
    // inside its buffer.
    for (const auto& gr : general)
        line.Str(gr.name).Str(":").Hex(reg(gr.index), 16).Str("\r\n");
    line.Flush();
    // cs, gs, fs and (when the kernel saved it) ss are packed into one word.
    std::uint64_t segs = reg(REG_CSGSFS);
    // From low bits to high: cs in bits 0-15, gs in 16-31, fs in 32-47 and ss in 48-63.
    unsigned cs = segs & 0xFFFF, gs = (segs >> 16) & 0xFFFF, fs = (segs >> 32) & 0xFFFF;
    // ss is read only when that uc_flags bit is set; otherwise 0 is printed.
    unsigned ss = (uc->uc_flags & 0x2) ? (segs >> 48) & 0xFFFF : 0;
    r.pc = reg(REG_RIP);
    r.sp = reg(REG_RSP);
    r.fp = reg(REG_RBP);
    Line(fd).Str("CS:RIP:").Hex(cs, 4).Str(":").Hex(r.pc, 16).Str("\r\n").Flush();
    Line(fd).Str("SS:RSP:").Hex(ss, 4).Str(":").Hex(r.sp, 16).Str("  RBP:").Hex(r.fp, 16).Str("\r\n").Flush();
    // DS and ES are printed as fixed zeros.
    Line(fd)
        .Str("DS:")
        .Hex(0, 4)
        .Str("  ES:")
        .Hex(0, 4)
        .Str("  FS:")
        .Hex(fs, 4)
        .Str("  GS:")
        .Hex(gs, 4)
        .Str("\r\n")
        .Flush();
    // Only the low 32 bits of the flags word are shown.
    Line(fd).Str("Flags:").Hex(reg(REG_EFL) & 0xFFFFFFFFu, 8).Str("\r\n").Flush();
#else
    (void)uc;
    // Off x86_64 only the heading is written and pc, sp and fp stay 0. The call stack then shows
    // one frame at 0 and ends there, because Readable rejects address 0.
    Line(fd).Str("\r\nRegisters:\r\n").Flush();
#endif
    return r;
}

void WriteFrame(int fd, std::uintptr_t pc, std::uintptr_t fp)
{
    LogicalAddress where;
    // Each frame makes its own pass over /proc/self/maps, so a deep stack reads the file once per
    // frame.
    FindLogicalAddress(pc, where);
    Line(fd)
        .Hex(pc, 16)
        .Str("  ")
        .Hex(fp, 16)
        .Str("  ")
        .Hex(where.section, 4)
        .Str(":")
        .Hex(where.offset, 8)
        .Str(" ")
        .Str(where.module)
        .Str("\r\n")
        .Flush();
}

void WriteCallStack(int fd, const Registers& regs)
{
    Line(fd).Str("\r\nCall stack:\r\n").Str("Address           Frame             Logical addr  Module\r\n").Flush();
    std::uintptr_t pc = regs.pc;
    std::uintptr_t fp = regs.fp;
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        WriteFrame(fd, pc, fp);
        // fp must be aligned, and its two words must be readable: the caller's saved fp at fp[0]
        // and the return address at fp[1].
        if (fp % sizeof(void*) != 0 || !Readable(fp, 2 * sizeof(void*)))
            break;
        const auto* words = reinterpret_cast<const std::uintptr_t*>(fp);
        std::uintptr_t nextFp = words[0];
        std::uintptr_t nextPc = words[1];
        // Requiring each next fp to lie above the current one fits a stack that grows down. It
        // also makes the walk strictly increasing, so it cannot loop.
        if (nextFp % sizeof(void*) != 0 || nextFp <= fp || !Readable(nextFp, 2 * sizeof(void*)))
            break;
        // A return address points past its call instruction, so every frame after the first shows
        // the instruction that follows its call.
        pc = nextPc;
        fp = nextFp;
    }
}

void WriteReport(int fd, int sig, siginfo_t* info, ucontext_t* uc)
{
    std::uintptr_t sp = 0;
#if defined(__x86_64__)
    // sp is used only for the stack-overflow test in ExceptionCodeFor.
    sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#endif
    std::uint32_t code = ExceptionCodeFor(sig, info, sp);
    Line(fd).Str(kSeparator).Flush();
    WriteDateLine(fd);
    Line(fd).Str(kSeparator).Flush();
    Line(fd).Str("Exception code: ").Hex(code, 8).Str(" ").Str(GetExceptionName(code)).Str("\r\n").Flush();

    std::uintptr_t pc = 0;
#if defined(__x86_64__)
    // Off x86_64, pc stays 0, so the fault line shows no module.
    pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#endif
    LogicalAddress where;
    FindLogicalAddress(pc, where);
    Line(fd)
        .Str("Fault address:  ")
        .Hex(pc, 16)
        .Str(" ")
        .Hex(where.section, 2)
        .Str(":")
        .Hex(where.offset, 8)
        .Str(" ")
        .Str(where.module)
        .Str("\r\n")
        .Flush();

    // WriteRegisters also hands back pc, sp and fp for the frame walk.
    Registers regs = WriteRegisters(fd, uc);
    WriteCallStack(fd, regs);
    Line(fd).Str("\r\n\r\n").Flush();
}

void CrashSignalHandler(int sig, siginfo_t* info, void* context)
{
    // A second thread crashing meanwhile waits for the first report to end the process.
    if (g_reporting.exchange(true)) {
        // Only the first caller sees false from exchange. Every later thread waits here for good,
        // so only one report is written, and the first thread's raise ends the process.
        for (;;)
            pause();
    }
    // A plain abort() skips the report but still ends the process through the default action
    // below.
    bool report = sig != SIGABRT || g_uncaughtException.load();
    // O_APPEND adds to earlier reports instead of overwriting them. If the file cannot be opened,
    // nothing is written, but the process still ends by the signal.
    int fd = !report ? -1 : ::open(g_reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // The lock loop makes 300 tries 10 ms apart, so it waits about 3 seconds at most; after that
    // the report is written without the lock.
    if (fd >= 0) {
        // Another instance writing its report to the same file goes first, so reports never
        // mix; one that holds the file for long is not waited for.
        for (int tries = 0; tries < kReportLockTries && ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++tries) {
            struct timespec pauseTime {
                0, 10 * 1000 * 1000
            };
            nanosleep(&pauseTime, nullptr);
        }
        // fsync pushes the report to disk before the process dies.
        WriteReport(fd, sig, info, static_cast<ucontext_t*>(context));
        ::fsync(fd);
        ::close(fd);
    }
    // End the way the signal would have ended us, once this handler returns.
    struct sigaction dfl {};
    // Restoring SIG_DFL before raise keeps the raised signal from entering this handler again. The
    // signal stays blocked while the handler runs, since SA_NODEFER is not set.
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// std::terminate: remembers that an exception went uncaught, then lets the previous
// handler say which one and abort.
[[noreturn]] void CrashTerminateHandler()
{
    // current_exception is non-null only while an exception is being handled, which is the case
    // when terminate runs for an uncaught one. A direct std::terminate() call leaves the flag
    // clear.
    if (std::current_exception())
        g_uncaughtException.store(true);
    // If the previous handler aborts, the SIGABRT it raises is reported because of the flag. The
    // abort below covers a previous handler that returns, or the case where there is none.
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

}  // namespace

std::string CrashReportPathFor(const std::string& exePath)
{
    // Only a dot inside the file name counts. For "/a/b.c/prog" the dot comes before the name, so
    // the result is "/a/b.c/prog.ERR". For ".hidden" the dot is at 0, not past nameStart, so the
    // result is ".hidden.ERR".
    std::size_t slash = exePath.rfind('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = exePath.rfind('.');
    std::string path;
    if (dot != std::string::npos && dot > nameStart)
        path = exePath.substr(0, dot + 1) + "ERR";
    else
        path = exePath + ".ERR";
    // "x.ERR" would otherwise map to itself; it becomes "x.ERR.ERR".
    if (path == exePath)
        path += ".ERR";  // a program named x.ERR
    return path;
}

const char* GetExceptionName(std::uint32_t code)
{
    // Searches kExceptionNames in order. kCppExceptionCode and every other unlisted code give the
    // empty string.
    for (const NamedCode& entry : kExceptionNames) {
        if (entry.code == code)
            return entry.name;
    }
    return "";
}

std::string CrashReportPath()
{
    const std::string name = CrashReportPathFor(qv::GetExePath());
    // Only the file name is kept. With no slash, rfind gives npos, npos + 1 wraps to 0, and the
    // whole name is kept. The name is appended directly to GetDataDir's result.
    return qv::GetDataDir() + name.substr(name.rfind('/') + 1);
}

void* AddCrashAltStack()
{
    stack_t current{};
    // An alternate stack that is already enabled is left in place and null is returned, so no
    // caller ever frees a stack it did not make.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return nullptr;
    // The caller owns this mapping. Only RemoveCrashAltStack frees it, with munmap of the same
    // size.
    void* mem = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        return nullptr;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(mem, kAltStackSize);
        return nullptr;
    }
    return mem;
}

void RemoveCrashAltStack(void* stack)
{
    if (stack == nullptr)
        return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    // Disabled before unmapping, so the thread is never left with an alternate stack that points
    // at freed memory.
    sigaltstack(&off, nullptr);
    munmap(stack, kAltStackSize);
}

void InstallCrashHandler()
{
    std::string path = CrashReportPath();
    // If the path does not fit, nothing is installed: no signal actions and no terminate handler.
    if (path.size() >= sizeof g_reportPath)
        return;
    std::memcpy(g_reportPath, path.c_str(), path.size() + 1);

    // Made only once. Non-blocking, so a probe write never blocks and Readable's drain loop ends
    // when the pipe is empty.
    if (g_probePipe[0] < 0 && pipe2(g_probePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_probePipe[0] = g_probePipe[1] = -1;

    std::time_t now = std::time(nullptr);
    struct tm local {};
    // The offset is computed here; the handler does nothing but add it.
    if (localtime_r(&now, &local))
        g_utcOffset = local.tm_gmtoff;

    // The handler runs on a stack of its own so a stack overflow can still be reported;
    // the main thread's is kept for the life of the process (CrashThreadStacks.cpp gives
    // every other thread one).
    AddCrashAltStack();

    struct sigaction action {};
    action.sa_sigaction = CrashSignalHandler;
    // SA_ONSTACK makes delivery use the thread's alternate stack when it has one, and SA_SIGINFO
    // supplies the siginfo_t and context that WriteReport reads.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Each previous action is stored in g_previous at the matching index.
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    std::terminate_handler previous = std::set_terminate(CrashTerminateHandler);
    // Not storing itself on a second install keeps CrashTerminateHandler from calling itself
    // forever.
    if (previous != CrashTerminateHandler)
        g_previousTerminate = previous;
}
