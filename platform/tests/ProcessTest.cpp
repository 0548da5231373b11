/*
 * Runs real child processes through the spawn helpers to check that arguments are passed with no
 * shell in between, that standard input and the working folder are applied, and that exit codes,
 * timeouts and forced termination are reported. Each test waits for its child before it ends.
 */
#include "platform/Process.h"

#include "platform/tests/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace qv;
using qv::test::ReadFile;
using qv::test::TempDir;

namespace {

TEST(Process, ArgumentsReachTheChildUntouched)
{
    TempDir dir;
    std::string out = dir / "args";
    // $0 is the first argument after the script, the output path; the shell words must reach the
    // child literally, so no file x may appear.
    int pid = SpawnProcess("/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "$(touch x)", "c;d", "*"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitProcess(pid, 10000), 0);
    EXPECT_EQ(ReadFile(out), "a b|$(touch x)|c;d|*|");
    EXPECT_FALSE(qv::test::FileExists(dir / "x"));
}

TEST(Process, SecretGoesThroughStandardInputAndWorkDirIsUsed)
{
    TempDir dir;
    SpawnOptions options;
    options.workDir = dir.Path();
    options.stdinData = std::string("pass word\n");
    // A bare program name is looked up; the secret reaches cat on standard input, never on the
    // command line.
    int pid = SpawnProcess("sh", {"-c", "cat > secret; pwd > where; exit 3"}, options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitProcess(pid, 10000), 3);
    EXPECT_EQ(ReadFile(dir / "secret"), "pass word\n");
    // Path() ends in '/', which pwd does not print.
    EXPECT_EQ(ReadFile(dir / "where"), dir.Path().substr(0, dir.Path().size() - 1) + "\n");
}

TEST(Process, WaitTimesOutAndTerminateEndsTheChild)
{
    int pid = SpawnProcess("sleep", {"30"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ProcessExists(pid));
    EXPECT_EQ(WaitProcess(pid, 20), std::nullopt);
    EXPECT_TRUE(TerminateProcess(pid));
    // A killed child is reported as 128 plus the signal number.
    EXPECT_EQ(WaitProcess(pid, 10000), 128 + SIGKILL);
}

TEST(Process, MissingProgramFails)
{
    EXPECT_EQ(SpawnProcess("/nonexistent/program", {}), -1);
    // A child that ignores its input must not take the parent down with SIGPIPE.
    SpawnOptions options;
    // One megabyte of input, which the child never reads, so the parent's write runs into a closed
    // pipe.
    options.stdinData = std::string(1 << 20, 'x');
    int pid = SpawnProcess("true", {}, options);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitProcess(pid, 10000), 0);
}

}  // namespace
