/*
 * Exercises the crash handler by running a copy of a helper program that faults on purpose, then
 * reading the report it appends beside itself or in its data folder. The fixture gives each test a
 * private folder, spawns the helper with the kind of fault, and splits the report into CR LF lines
 * that CheckReport matches against the fixed layout: header, exception line, fault address,
 * registers and call stack. Expected exit statuses are 128 plus the signal number, and each report
 * holds two separator lines.
 */
#include "common/CrashReport.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <algorithm>
#include <cctype>
#include <vector>

using qv::test::ReadFile;
using qv::test::TempDir;

namespace {

TEST(CrashReport, ReportPathAndExceptionNames)
{
    // The report path replaces whatever follows the last dot of the file name with ERR. A dot in a
    // folder name or the leading dot of a hidden file does not count, and a name already ending in
    // .ERR gets a second one.
    const std::pair<std::string, std::string> paths[] = {
        {"/opt/q/Quvelan", "/opt/q/Quvelan.ERR"}, {"/opt/q/Quvelan.exe", "/opt/q/Quvelan.ERR"},
        {"/opt/q.d/a.b", "/opt/q.d/a.ERR"},       {"/opt/q.d/prog", "/opt/q.d/prog.ERR"},
        {"/opt/.hidden", "/opt/.hidden.ERR"},     {"/opt/x.ERR", "/opt/x.ERR.ERR"},
    };
    for (const auto& [exe, report] : paths)
        EXPECT_EQ(CrashReportPathFor(exe), report) << exe;
    EXPECT_STREQ(GetExceptionName(0xC0000005), "ACCESS_VIOLATION");
    EXPECT_STREQ(GetExceptionName(0xC0000094), "INT_DIVIDE_BY_ZERO");
    EXPECT_STREQ(GetExceptionName(0xC00000FD), "STACK_OVERFLOW");
    // An unknown code gives an empty name rather than null.
    EXPECT_STREQ(GetExceptionName(0x12345678), "");
}

class CrashReportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A copy of the helper in a folder of its own, so its report file is ours alone.
        helper = dir / "crash_helper";
        std::filesystem::copy_file(qv::GetExeDir() + "crash_helper", helper);
        // The helper's report is expected next to its copy, named by the same rule
        // CrashReportPathFor follows.
        errPath = dir / "crash_helper.ERR";
    }
    // Runs the helper and returns its exit status.
    int Crash(const std::string& how)
    {
        int pid = qv::SpawnProcess(helper, {how});
        EXPECT_GT(pid, 0);
        // A run that has not ended within the wait yields -1, which no expected status matches.
        return qv::WaitProcess(pid, 60000).value_or(-1);
    }
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        // Searching again from p + 1 also counts overlapping matches; a report has two separator
        // lines, so one report counts 2.
        for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    }
    // True when line starts with pattern, where '%' stands for an upper-case hexadecimal
    // digit and '~' for a decimal digit or a blank; rest receives what follows.
    static bool Match(const std::string& line, const std::string& pattern, std::string* rest = nullptr)
    {
        if (line.size() < pattern.size())
            return false;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            char c = line[i];
            bool ok = pattern[i] == '%'   ? (std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))
                      : pattern[i] == '~' ? (std::isdigit(static_cast<unsigned char>(c)) || c == ' ')
                                          : c == pattern[i];
            if (!ok)
                return false;
        }
        if (rest)
            *rest = line.substr(pattern.size());
        return true;
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::size_t pos = 0;
        for (std::size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
            lines.push_back(text.substr(pos, end - pos));
        // A last line without CR LF is left out of the result, so this expectation is what catches
        // it.
        EXPECT_EQ(pos, text.size()) << "every line ends in CR LF";
        return lines;
    }
    static bool EndsWith(const std::string& s, const std::string& tail)
    {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
    // Checks the layout of one report, line by line.
    void CheckReport(const std::string& report, const std::string& exceptionLine)
    {
        const std::string sep = "//=====================================================";
        const std::string h16 = "%%%%%%%%%%%%%%%%";
        std::vector<std::string> lines = Lines(report);
        // 28 fixed lines come before the frame list, so 32 leaves room for at least three frames
        // and the blank line that ends them.
        ASSERT_GE(lines.size(), 32u) << report;
        std::size_t i = 0;
        EXPECT_EQ(lines[i++], sep);
        EXPECT_TRUE(Match(lines[i++],
                          "~~~~\xE5\xB9\xB4"
                          "~~\xE6\x9C\x88"
                          "~~\xE6\x97\xA5"
                          " ~~:~~:~~"))
            << lines[1];
        EXPECT_EQ(lines[i++], sep);
        EXPECT_EQ(lines[i++], "Exception code: " + exceptionLine);
        std::string module;
        // The fault address is 16 hex digits, then a two-digit and an eight-digit hex field joined
        // by a colon, then the module path, which is captured into module.
        EXPECT_TRUE(Match(lines[i++], "Fault address:  " + h16 + " %%:%%%%%%%% ", &module)) << lines[4];
        EXPECT_TRUE(EndsWith(module, "/crash_helper")) << module;
        EXPECT_EQ(lines[i++], "");
        EXPECT_EQ(lines[i++], "Registers:");
        for (const char* reg :
             {"RAX", "RBX", "RCX", "RDX", "RSI", "RDI", "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"})
            EXPECT_TRUE(Match(lines[i++], std::string(reg) + ":" + h16)) << reg;
        EXPECT_TRUE(Match(lines[i++], "CS:RIP:%%%%:" + h16));
        EXPECT_TRUE(Match(lines[i++], "SS:RSP:%%%%:" + h16 + "  RBP:" + h16));
        EXPECT_TRUE(Match(lines[i++], "DS:%%%%  ES:%%%%  FS:%%%%  GS:%%%%"));
        EXPECT_TRUE(Match(lines[i++], "Flags:%%%%%%%%"));
        EXPECT_EQ(lines[i++], "");
        EXPECT_EQ(lines[i++], "Call stack:");
        EXPECT_EQ(lines[i++], "Address           Frame             Logical addr  Module");
        int helperFrames = 0;
        // Frames run until the first empty line; each gives address, frame, logical address and
        // module path.
        for (; i < lines.size() && !lines[i].empty(); ++i) {
            std::string frameModule;
            EXPECT_TRUE(Match(lines[i], h16 + "  " + h16 + "  %%%%:%%%%%%%% ", &frameModule)) << lines[i];
            if (EndsWith(frameModule, "/crash_helper"))
                ++helperFrames;
        }
        // The faulting function, its caller and main at least.
        EXPECT_GE(helperFrames, 3) << report;
        // The loop stopped at an empty line; exactly one more line follows, and the CR LF CR LF
        // ending makes that one empty too.
        EXPECT_EQ(lines.size(), i + 2);  // a blank line ends the report
        EXPECT_TRUE(EndsWith(report, "\r\n\r\n"));
    }

    TempDir dir;
    std::string helper;
    std::string errPath;
};

TEST_F(CrashReportRun, NullPointerAndDivideByZeroEachAppendOneReport)
{
    EXPECT_EQ(Crash("null"), 128 + SIGSEGV);
    std::string first = ReadFile(errPath);
    EXPECT_EQ(Count(first, "//====="), 2);
    CheckReport(first, "C0000005 ACCESS_VIOLATION");

    // The second run appends to the same file, so its report is checked from where the first one
    // ends.
    EXPECT_EQ(Crash("div"), 128 + SIGFPE);
    std::string both = ReadFile(errPath);
    ASSERT_EQ(both.rfind(first, 0), 0u);  // the first report is kept as it was
    EXPECT_EQ(Count(both, "//====="), 4);
    CheckReport(both.substr(first.size()), "C0000094 INT_DIVIDE_BY_ZERO");
}

TEST_F(CrashReportRun, ChainPointingDownwardStopsAfterTheCurrentFrame)
{
    EXPECT_EQ(Crash("downward"), 128 + SIGSEGV);
    std::string report = ReadFile(errPath);
    std::vector<std::string> lines = Lines(report);
    auto header = std::find(lines.begin(), lines.end(), "Address           Frame             Logical addr  Module");
    ASSERT_NE(header, lines.end()) << report;
    ASSERT_GE(lines.end() - header, 3);
    // The one frame listed ends in a module path starting with a slash; the saved frame pointer
    // that points below its own frame is not followed.
    EXPECT_TRUE(Match(header[1], std::string(16, '%') + "  " + std::string(16, '%') + "  %%%%:%%%%%%%% /")) << report;
    EXPECT_EQ(header[2], "");  // one frame, then the end of the report
}

TEST_F(CrashReportRun, IllegalInstructionAndStackOverflow)
{
    EXPECT_EQ(Crash("ill"), 128 + SIGILL);
    std::string first = ReadFile(errPath);
    CheckReport(first, "C000001D ILLEGAL_INSTRUCTION");
    // The deep recursion overflows the stack; the test expects it named STACK_OVERFLOW, not an
    // access violation, although the exit signal is SIGSEGV.
    EXPECT_EQ(Crash("stack"), 128 + SIGSEGV);
    std::string second = ReadFile(errPath).substr(first.size());
    EXPECT_NE(second.find("Exception code: C00000FD STACK_OVERFLOW\r\n"), std::string::npos) << second;
}

TEST_F(CrashReportRun, StackOverflowOnAnotherThreadIsReported)
{
    // The overflow happens on a thread other than the one that installed the handler, and still
    // exactly one report is written.
    EXPECT_EQ(Crash("thread-stack"), 128 + SIGSEGV);
    const std::string report = ReadFile(errPath);
    EXPECT_EQ(Count(report, "//====="), 2) << report;
    EXPECT_NE(report.find("Exception code: C00000FD STACK_OVERFLOW\r\n"), std::string::npos) << report;
}

TEST_F(CrashReportRun, InstalledProgramReportsIntoItsDataFolder)
{
    // Installed: the program folder is not the user's to write; the report goes to
    // $XDG_DATA_HOME/quvelan/.
    qv::test::WriteFile(dir / "installed", "");
    TempDir data;
    const std::string home = data.Path() + "share";
    const qv::test::ScopedEnv xdg({{"XDG_DATA_HOME", home.c_str()}});
    EXPECT_EQ(Crash("null"), 128 + SIGSEGV);
    // With the file named installed beside the program, nothing is written next to it.
    EXPECT_FALSE(std::filesystem::exists(errPath));
    const std::string report = ReadFile(data / "share/quvelan/crash_helper.ERR");
    EXPECT_EQ(Count(report, "//====="), 2) << report;
    EXPECT_NE(report.find("Exception code: C0000005 ACCESS_VIOLATION\r\n"), std::string::npos) << report;
}

TEST_F(CrashReportRun, ReportWaitsForAnotherWriterOfTheFile)
{
    // The test holds an exclusive flock on the report file, so the helper has to block until it is
    // released.
    int held = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_EQ(write(held, "other\r\n", 7), 7);
    int pid = qv::SpawnProcess(helper, {"null"});
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(qv::WaitProcess(pid, 300).has_value());  // still waiting for the file
    EXPECT_EQ(ReadFile(errPath), "other\r\n");
    ASSERT_EQ(write(held, "done\r\n", 6), 6);
    close(held);
    // Closing the descriptor releases the lock; the helper then finishes, and its report follows
    // the text written while the lock was held.
    EXPECT_EQ(qv::WaitProcess(pid, 60000).value_or(-1), 128 + SIGSEGV);
    std::string text = ReadFile(errPath);
    ASSERT_EQ(text.rfind("other\r\ndone\r\n", 0), 0u);
    // 13 is the length of the two lines written under the lock, 7 plus 6 bytes.
    CheckReport(text.substr(13), "C0000005 ACCESS_VIOLATION");
}

TEST_F(CrashReportRun, UncaughtExceptionIsReportedAndPlainAbortIsNot)
{
    // A plain abort writes no report, while an uncaught exception, which also ends in SIGABRT,
    // does.
    EXPECT_EQ(Crash("abort"), 128 + SIGABRT);
    EXPECT_FALSE(std::filesystem::exists(errPath));

    EXPECT_EQ(Crash("throw"), 128 + SIGABRT);
    std::string report = ReadFile(errPath);
    EXPECT_EQ(Count(report, "//====="), 2) << report;
    std::vector<std::string> lines = Lines(report);
    ASSERT_GE(lines.size(), 5u) << report;
    // No name follows this code, only the trailing blank.
    EXPECT_EQ(lines[3], "Exception code: E06D7363 ");
    EXPECT_TRUE(Match(lines[4], "Fault address:  " + std::string(16, '%') + " %%:%%%%%%%% /")) << lines[4];
    EXPECT_NE(report.find("\r\nCall stack:\r\n"), std::string::npos);
    EXPECT_TRUE(EndsWith(report, "\r\n\r\n"));
}

}  // namespace
