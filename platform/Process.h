#pragma once
// Starting and watching other programs of the suite. Programs are started with an
// argument vector, never through a shell.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct SpawnOptions {
    std::string workDir;  // empty: inherit
    // Written to the child's standard input through a pipe and then closed; how a
    // secret (a password) reaches a child without its command line showing it.
    std::optional<std::string> stdinData;
    // The child leads a process group of its own, so TerminateProcessGroup also ends
    // what it starts (helpers of an office program).
    bool newProcessGroup = false;
    // The child's standard output goes to this descriptor (-1: inherited, unless quiet).
    int stdoutFd = -1;
    // Standard error, and standard output without stdoutFd, go to /dev/null.
    bool quiet = false;
};

// posix_spawn of program with args (args[0] is not included; the program path is used).
// Returns the process id, or -1 with errno set.
int SpawnProcess(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options = {});

bool ProcessExists(int pid);
bool TerminateProcess(int pid);
// SIGKILL to the whole group of a child started with newProcessGroup.
bool TerminateProcessGroup(int pid);
// Waits for a child started by SpawnProcess; returns its exit status, or nullopt on
// timeout (timeoutMs 0xFFFFFFFF waits for ever).
std::optional<int> WaitProcess(int pid, std::uint32_t timeoutMs);

// Opens a folder or document in the desktop's viewer (xdg-open).
bool OpenWithDesktop(const std::string& path);

// One write(2) to a pipe or socket whose reader may have gone: EPIPE instead of the
// SIGPIPE that would end the process. Bytes written or -1.
ssize_t WriteNoSigpipe(int fd, const void* data, std::size_t length);

// Reads what a parent wrote with SpawnOptions::stdinData (all of standard input, up to
// maxBytes).
std::string ReadStdinSecret(std::size_t maxBytes = 4096);

}  // namespace qv
