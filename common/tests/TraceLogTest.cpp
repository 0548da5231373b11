/*
 * Tests CTraceLog through a file in a temporary folder, a debug sink that gathers text into a
 * string, and a manual clock fixed at one second, so each expected file content can be spelt out
 * exactly. The fixture attaches the clock and sink before opening the file, and most tests compare
 * the file and the sink after a few writes. The cases cover line-end conversion, the message
 * length cut, level filtering, time lines written when the second changes, rotation to .bak on
 * open, the size cap, numbered files for concurrent writers in one or two processes, output
 * selection and threads writing at once.
 */
#include "common/TraceLog.h"

#include "platform/tests/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using qv::test::ReadFile;
using qv::test::TempDir;
using qv::test::WriteFile;

namespace {

// 1700000000 in UTC.
const std::string kTimeLine = "Tue Nov 14 22:13:20 2023\r\n";
// One second after kTimeLine; ManualClock::Advance counts thousandths, so a test that advances by
// 1000 expects this line next.
const std::string kNextTimeLine = "Tue Nov 14 22:13:21 2023\r\n";

// Packs the arguments into a va_list so the tests can reach WriteLevelV, the entry point that
// takes a level.
void LevelWrite(CTraceLog& log, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log.WriteLevelV(level, format, args);
    va_end(args);
}

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // UTC is set before any write so the time lines match kTimeLine whatever the machine's
        // zone is.
        setenv("TZ", "UTC", 1);
        tzset();
        path = dir / "x.log";
        Attach(log);
        log.Open(path.c_str(), 0);
        ASSERT_TRUE(log.IsFileOpen());
    }
    // Also used by tests that build their own CTraceLog, so their time lines and debugger text
    // come from the same clock and land in the same string as the fixture's log.
    void Attach(CTraceLog& target)
    {
        target.SetClock(&clock);
        target.SetDebugSink([this](const char* text, std::size_t length) { debugger.append(text, length); });
    }

    TempDir dir;
    std::string path;
    qv::ManualClock clock{0, 1700000000};
    std::string debugger;
    // Built for debugger output with no file name; the file comes from SetUp's Open, and
    // TRACE_LEVEL_INFO is the threshold the level test relies on.
    CTraceLog log{TRACE_OUTPUT_DEBUGGER, TRACE_LEVEL_INFO, nullptr, 0};
};

struct LineCase {
    std::string text;
    std::string written;
};

// What a program logs is its user's alone.
TEST_F(TraceLogTest, TheLogFileIsItsOwnersAlone)
{
    // The file must be created readable and writable by its owner only, with no group or other
    // bits.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TraceLogTest, LineEndsFollowTheTable)
{
    // Only a line feed at the very end becomes CR LF; one inside the text stays as it is, and a CR
    // already there gains another, so "abc\r\n" is written as "abc\r\r\n".
    const LineCase cases[] = {
        {"abc\n", "abc\r\n"}, {"abc\r\n", "abc\r\r\n"}, {"abc", "abc"}, {"a\nb", "a\nb"}, {"\n", "\r\n"}, {"", ""},
    };
    for (const LineCase& c : cases) {
        // Reopening without append rotates the file, so each case reads only its own output, and
        // advancing a whole second forces a fresh time line at its start.
        log.Open(path.c_str(), 0);
        debugger.clear();
        clock.Advance(1000);
        log.Write("%s", c.text.c_str());
        // The stamp is read back from the file because the clock moves one second further in each
        // case.
        std::string stamp = ReadFile(path).substr(0, kTimeLine.size());
        EXPECT_EQ(ReadFile(path), stamp + c.written) << c.text;
        EXPECT_EQ(debugger, stamp + c.written);
    }
}

TEST_F(TraceLogTest, LongMessagesAreCutAt1022Characters)
{
    // 1500 x's plus the line feed are cut to 1022 characters, which drops the line feed, so no CR
    // LF follows and "y" continues on the same line.
    log.Write("%s\n", std::string(1500, 'x').c_str());
    log.Write("y\n");
    EXPECT_EQ(ReadFile(path), kTimeLine + std::string(1022, 'x') + "y\r\n");

    // After this reopen the file gets no time line, because the clock still shows the second that
    // was last stamped.
    log.Open(path.c_str(), 0);
    log.Write("%s\n", std::string(1021, 'z').c_str());  // exactly 1,022 with its line feed
    EXPECT_EQ(ReadFile(path), std::string(1021, 'z') + "\r\n");
}

TEST_F(TraceLogTest, LevelAboveTheThresholdWritesNothingAtAll)
{
    // TRACE_LEVEL_DETAIL is filtered out at this threshold before anything is written, so neither
    // the file nor the sink receives even a time line.
    LevelWrite(log, TRACE_LEVEL_DETAIL, "detail\n");
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(debugger, "");
    LevelWrite(log, TRACE_LEVEL_INFO, "info\n");
    // Zero and negative levels pass like the threshold level itself, and all three share one time
    // line.
    LevelWrite(log, 0, "zero\n");
    LevelWrite(log, -1, "negative\n");
    LevelWrite(log, TRACE_LEVEL_DETAIL, "detail\n");
    EXPECT_EQ(ReadFile(path), kTimeLine + "info\r\nzero\r\nnegative\r\n");
}

TEST_F(TraceLogTest, TimeLineWhenTheSecondChanges)
{
    log.Write("one\n");
    // 999 thousandths stay within the first second, so "two" gets no stamp; one more crosses into
    // 22:13:21.
    clock.Advance(999);
    log.Write("two\n");
    clock.Advance(1);
    log.Write("three\n");
    // 5000 more lands on 22:13:26, and an empty message still writes that second's time line.
    clock.Advance(5000);
    log.Write("%s", "");  // nothing visible, but the time line
    EXPECT_EQ(ReadFile(path),
              kTimeLine + "one\r\ntwo\r\n" + kNextTimeLine + "three\r\n" + "Tue Nov 14 22:13:26 2023\r\n");
}

TEST_F(TraceLogTest, OpenRotatesThePreviousFileUnlessAppending)
{
    // Closing first lets the test plant a previous log and an older backup; the non-append Open
    // then moves the previous log onto .bak, replacing "older run".
    log.Close();
    WriteFile(path, "previous run\n");
    WriteFile(path + ".bak", "older run\n");
    log.Open(path.c_str(), 0);
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(ReadFile(path + ".bak"), "previous run\n");
    log.Write("new\n");
    EXPECT_EQ(ReadFile(path), kTimeLine + "new\r\n");

    // Appending keeps the file and its backup as they are and starts the byte count again from 0.
    log.Open(path.c_str(), 1);
    EXPECT_EQ(log.BytesWritten(), 0u);
    clock.Advance(1000);
    log.Write("more\n");
    EXPECT_EQ(ReadFile(path), kTimeLine + "new\r\n" + kNextTimeLine + "more\r\n");
    // The count covers the time line as well as the 6 bytes of "more\r\n".
    EXPECT_EQ(log.BytesWritten(), kNextTimeLine.size() + 6);
    EXPECT_EQ(ReadFile(path + ".bak"), "previous run\n");
}

TEST_F(TraceLogTest, CapStopsTheFileAfterTheCrossingWrite)
{
    log.Write("first\n");
    // Setting the count just under kCap lets one write cross it; "crossing\r\n" adds 10 bytes and
    // is still written whole, after which the file takes nothing more while the sink keeps getting
    // every line.
    log.SetBytesWritten(CTraceLog::kCap - 1);
    log.Write("crossing\n");
    EXPECT_EQ(log.BytesWritten(), CTraceLog::kCap - 1 + 10);
    log.Write("skipped\n");
    EXPECT_EQ(ReadFile(path), kTimeLine + "first\r\ncrossing\r\n");
    EXPECT_EQ(debugger, kTimeLine + "first\r\ncrossing\r\nskipped\r\n");

    log.Open(path.c_str(), 1);  // reopening starts the count again
    log.Write("again\n");
    EXPECT_EQ(ReadFile(path), kTimeLine + "first\r\ncrossing\r\nagain\r\n");
}

TEST_F(TraceLogTest, MissingLogFolderSendsLinesToTheDebugger)
{
    // The log folder does not exist; Open does not create it, and with file-only output the lines
    // fall back to the sink.
    std::string missing = dir / "log/Quvelan.log";
    CTraceLog fileOnly(TRACE_OUTPUT_FILE, TRACE_LEVEL_INFO, missing.c_str(), 0);
    Attach(fileOnly);
    EXPECT_FALSE(fileOnly.IsFileOpen());
    fileOnly.Write("still seen\n");
    EXPECT_EQ(debugger, kTimeLine + "still seen\r\n");
    EXPECT_FALSE(qv::test::FileExists(missing));
}

TEST_F(TraceLogTest, ASecondWriterTakesANumberedLogAndLeavesTheHeldOneAlone)
{
    // A leftover x.2.log stands for an earlier run; the second writer rotates it to x.2.log.bak
    // before it starts writing.
    WriteFile(dir / "x.2.log", "older second writer\n");
    log.Write("first writer\n");
    CTraceLog second(TRACE_OUTPUT_FILE, TRACE_LEVEL_INFO, nullptr, 0);
    second.SetClock(&clock);
    std::string secondDebugger;
    second.SetDebugSink([&](const char* text, std::size_t length) { secondDebugger.append(text, length); });
    second.Open(path.c_str(), 0);
    ASSERT_TRUE(second.IsFileOpen());
    EXPECT_EQ(second.FileName(), dir / "x.2.log");
    EXPECT_EQ(ReadFile(dir / "x.2.log.bak"), "older second writer\n");
    second.Write("second writer\n");
    log.Write("first again\n");
    // With file-only output and its file open, the second writer's sink receives nothing.
    EXPECT_EQ(secondDebugger, "");
    EXPECT_EQ(ReadFile(dir / "x.2.log"), kTimeLine + "second writer\r\n");
    EXPECT_EQ(ReadFile(path), kTimeLine + "first writer\r\nfirst again\r\n");
    // The held x.log was never rotated by the second writer's open.
    EXPECT_FALSE(qv::test::FileExists(path + ".bak"));

    // Appending, the second writer also keeps to its own file.
    second.Open(path.c_str(), 1);
    EXPECT_EQ(second.FileName(), dir / "x.2.log");
    second.Write("appended\n");
    EXPECT_EQ(ReadFile(dir / "x.2.log"), kTimeLine + "second writer\r\nappended\r\n");

    // Once the first writer lets go, the file rotates as usual.
    log.Close();
    EXPECT_EQ(log.FileName(), "");
    second.Open(path.c_str(), 0);
    EXPECT_EQ(second.FileName(), path);
    EXPECT_EQ(ReadFile(path + ".bak"), kTimeLine + "first writer\r\nfirst again\r\n");
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(TraceLogTest, WhenEveryNumberedLogIsHeldLinesGoToTheDebugger)
{
    std::vector<std::unique_ptr<CTraceLog>> holders;
    // Each holder opens as it is constructed while the fixture holds x.log, so they take x.2.log
    // up to x.<kMaxSiblings>.log in order.
    for (int n = 2; n <= CTraceLog::kMaxSiblings; ++n) {
        holders.push_back(std::make_unique<CTraceLog>(TRACE_OUTPUT_FILE, TRACE_LEVEL_INFO, path.c_str(), 0));
        EXPECT_EQ(holders.back()->FileName(), NumberedLogName(path, n));
    }
    CTraceLog last(TRACE_OUTPUT_FILE, TRACE_LEVEL_INFO, nullptr, 0);
    Attach(last);
    // With every number up to kMaxSiblings held, Open gives up rather than trying the next number,
    // leaving no file name and sending lines to the sink.
    last.Open(path.c_str(), 0);
    EXPECT_FALSE(last.IsFileOpen());
    EXPECT_EQ(last.FileName(), "");
    last.Write("nowhere else\n");
    EXPECT_EQ(debugger, kTimeLine + "nowhere else\r\n");
    EXPECT_FALSE(qv::test::FileExists(NumberedLogName(path, CTraceLog::kMaxSiblings + 1)));
}

TEST_F(TraceLogTest, ASecondProcessOfTheFolderWritesItsOwnLog)
{
    // folder ends with a separator, as the concatenations below rely on.
    const std::string folder = dir.Path();
    ASSERT_TRUE(qv::test::MakeDir(dir / "log"));
    CTraceLog parent(TRACE_OUTPUT_FILE, TRACE_LEVEL_INFO, (folder + "log/Quvelan.log").c_str(), 0);
    ASSERT_TRUE(parent.IsFileOpen());
    // The parent holds Quvelan.log, so the forked child, opening the module log of the same
    // folder, must pick Quvelan.2.log; the child reports through its exit status, because its
    // gtest assertions would not reach the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string used = OpenModuleTraceLog(folder, "Quvelan");
        WriteTrace("child\n");
        // _exit leaves the child without running the exit handlers and static destructors it
        // shares with the parent.
        _exit(used == folder + "log/Quvelan.2.log" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(ReadFile(folder + "log/Quvelan.2.log").find("child\r\n"), std::string::npos);
    // The parent wrote nothing, so its file is still empty while the child's line went to the
    // numbered file.
    EXPECT_EQ(ReadFile(folder + "log/Quvelan.log"), "");
}

TEST(NumberedLogName, GoesBeforeTheExtensionOfTheFileName)
{
    struct Case {
        std::string name;
        int n;
        std::string numbered;
    };
    // The number goes before the last dot of the final path component; a dot in a folder name or
    // the leading dot of a hidden file does not count, and a name without one gets the number
    // appended.
    for (const Case& c : std::vector<Case>{
             {"/run/log/Quvelan.log", 2, "/run/log/Quvelan.2.log"},
             {"/run/log/x.log.old", 9, "/run/log/x.log.9.old"},
             {"/run.d/log/noext", 3, "/run.d/log/noext.3"},
             {"/run/log/.hidden", 2, "/run/log/.hidden.2"},
             {"plain.log", 4, "plain.4.log"},
         })
        EXPECT_EQ(NumberedLogName(c.name, c.n), c.numbered) << c.name;
}

TEST_F(TraceLogTest, OutputSelection)
{
    // Console: the standard output.
    std::string console = dir / "console.txt";
    // Standard output is sent to a file so console output can be read back; the saved descriptor
    // restores it before any check runs.
    int saved = dup(STDOUT_FILENO);
    int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    log.SetOutput(TRACE_OUTPUT_CONSOLE | TRACE_OUTPUT_FILE);
    log.Write("both\n");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(ReadFile(console), kTimeLine + "both\r\n");
    // With the console bit set and no debugger bit the sink gets nothing.
    EXPECT_EQ(debugger, "");
    EXPECT_EQ(ReadFile(path), kTimeLine + "both\r\n");

    // Without the file bit the file is closed.
    log.SetOutput(TRACE_OUTPUT_DEBUGGER);
    EXPECT_FALSE(log.IsFileOpen());
    log.Write("debugger only\n");
    // No time line here, because the second has not changed since "both".
    EXPECT_EQ(debugger, "debugger only\r\n");
    EXPECT_EQ(ReadFile(path), kTimeLine + "both\r\n");
}

TEST_F(TraceLogTest, AConsoleNobodyReadsDoesNotEndTheProgram)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With the read end closed every write to the pipe fails; the log must carry on and still
    // write the file.
    close(fds[0]);
    int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    log.SetOutput(TRACE_OUTPUT_CONSOLE | TRACE_OUTPUT_FILE);
    log.Write("to a closed pipe\n");
    log.Write("and on\n");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(ReadFile(path), kTimeLine + "to a closed pipe\r\nand on\r\n");
    // Besides the process surviving the writes, no SIGPIPE may be left pending.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST_F(TraceLogTest, ThreadsNeverInterleaveWithinALine)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    // Each thread writes lines of a length and letter of its own, thread 2 writing 300 'c's, so a
    // torn line shows up as a wrong payload.
    auto payload = [](int t) { return std::string(200 + t * 50, static_cast<char>('a' + t)); };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string body = payload(t);
            for (int i = 0; i < kLines; ++i) {
                log.Write("T%d %d %s\n", t, i, body.c_str());
                // Every hundredth line moves the clock a second, so time lines are written while
                // the other threads are still writing.
                if (i % 100 == 99)
                    clock.Advance(1000);
            }
        });
    }
    for (auto& th : threads)
        th.join();

    std::string content = ReadFile(path);
    std::vector<int> next(kThreads, 0);
    std::size_t pos = 0;
    int timeLines = 0;
    // Each line must be either a time line or a whole "T<t> <i> payload" line, with i counting up
    // from 0 per thread, which also checks that each thread's lines stay in order.
    while (pos < content.size()) {
        std::size_t end = content.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        std::string line = content.substr(pos, end - pos);
        pos = end + 2;
        if (line.rfind("Tue Nov 14", 0) == 0) {
            ++timeLines;
            continue;
        }
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "T%d %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++);
        char head[32];
        std::snprintf(head, sizeof head, "T%d %d ", t, i);
        EXPECT_EQ(line, head + payload(t));
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines);
    EXPECT_GE(timeLines, 1);
}

TEST(ModuleTraceLog, OpensLogFileInTheModuleFolder)
{
    TempDir dir;
    ASSERT_TRUE(qv::test::MakeDir(dir / "log"));
    // Opens the global g_TraceLog on <folder>log/QVStream.log; the DETAIL write is filtered out,
    // and the comparison starts at the first message to skip the time line.
    OpenModuleTraceLog(dir.Path(), "QVStream");
    ASSERT_TRUE(g_TraceLog.IsFileOpen());
    WriteTrace("CModule::Start %d\n", 1);
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "never\n");
    WriteTraceLevel(TRACE_LEVEL_ERROR, "CModule::Fail %s\n", "x");
    g_TraceLog.Close();
    std::string content = ReadFile(dir / "log/QVStream.log");
    ASSERT_NE(content.find("CModule"), std::string::npos);
    EXPECT_EQ(content.substr(content.find("CModule")), "CModule::Start 1\r\nCModule::Fail x\r\n");
}

}  // namespace
