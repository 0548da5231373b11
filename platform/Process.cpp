/*
 * Starts suite programs with posix_spawn and watches them by process id. SpawnProcess wires
 * optional standard input data, output redirection and a new process group, then feeds the input
 * pipe through WriteAll, which uses WriteNoSigpipe so a child that exits early cannot end this
 * process with SIGPIPE. WaitProcess reaps a child with or without a deadline and turns its status
 * into one number with ExitStatusOf. ReadStdinSecret is the child's side of the stdin hand-over.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace qv {

namespace {

// Writes all of data to fd; a reader that went away ends the writing.
void WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = WriteNoSigpipe(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
}

// Maps a wait status to one number: the exit code, or 128 plus the signal number, so a child ended
// by SIGKILL (9) gives 137; -1 when it is neither.
int ExitStatusOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ssize_t WriteNoSigpipe(int fd, const void* data, std::size_t length)
{
    sigset_t pipeSet, oldSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    // Blocking SIGPIPE for this thread alone makes a write to a gone reader fail with EPIPE
    // instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    ssize_t n;
    do {
        n = write(fd, data, length);
    } while (n < 0 && errno == EINTR);
    // Take the SIGPIPE this write raised (also with a part written) before unblocking;
    // while it was unblocked, none can have been waiting before.
    int saved = errno;
    sigset_t pending;
    if (!sigismember(&oldSet, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
        struct timespec zero {};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    // sigpending and sigtimedwait may change errno, so the write's own errno is put back before
    // returning.
    errno = saved;
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    return n;
}

int SpawnProcess(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (options.stdinData) {
        // Both pipe ends are close-on-exec; the dup2 onto descriptor 0 gives the child a copy
        // without that flag, so the child holds no write end and sees end of file once this
        // process closes its end.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            int e = errno;
            posix_spawn_file_actions_destroy(&actions);
            errno = e;
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    }
    if (!options.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    if (options.stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.stdoutFd, STDOUT_FILENO);
    } else if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (options.quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (options.newProcessGroup) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
    }

    pid_t pid = -1;
    // A name with a slash is run as that path; a bare name is searched for in PATH by
    // posix_spawnp.
    int rc = program.find('/') != std::string::npos
                 ? posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                 : posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Closing our read end means a child that exits without reading makes WriteAll stop with EPIPE
    // rather than block on a full pipe.
    if (pipeFds[0] >= 0)
        close(pipeFds[0]);
    if (rc != 0) {
        if (pipeFds[1] >= 0)
            close(pipeFds[1]);
        errno = rc;
        return -1;
    }
    if (pipeFds[1] >= 0) {
        // Written after the child has started, and synchronously: data larger than the pipe buffer
        // blocks here until the child reads it.
        WriteAll(pipeFds[1], *options.stdinData);
        close(pipeFds[1]);
    }
    return pid;
}

bool ProcessExists(int pid)
{
    if (pid <= 0)
        return false;
    // EPERM means a process with that id exists but may not be signalled by us; a child not yet
    // reaped still counts as existing.
    return kill(pid, 0) == 0 || errno == EPERM;
}

bool TerminateProcess(int pid)
{
    return pid > 0 && kill(pid, SIGKILL) == 0;
}

bool TerminateProcessGroup(int pid)
{
    // A negative id sends the signal to every member of the group whose leader is pid.
    return pid > 0 && kill(-pid, SIGKILL) == 0;
}

std::optional<int> WaitProcess(int pid, std::uint32_t timeoutMs)
{
    if (pid <= 0)
        return std::nullopt;
    int status = 0;
    if (timeoutMs == 0xFFFFFFFFu) {
        pid_t r;
        do {
            r = waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        // Any other result, such as an id that is not our child, gives no status.
        if (r != pid)
            return std::nullopt;
        return ExitStatusOf(status);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The pidfd becomes readable when the process exits, so poll sleeps until then or the
    // deadline; a failed open leaves -1 and the sleeping branch below. With timeoutMs 0 one
    // non-blocking check is made and nullopt returned if the child is still running.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (pidfd >= 0)
                close(pidfd);
            return ExitStatusOf(status);
        }
        if (r < 0 && errno != EINTR)
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (pidfd >= 0) {
            struct pollfd pfd {
                pidfd, POLLIN, 0
            };
            // Whether poll ends on exit, a signal or the timeout, the loop goes back to waitpid
            // and a fresh deadline check.
            poll(&pfd, 1, static_cast<int>(left.count()));
        } else {
            // Kernels without pidfd: look again every few milliseconds.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return std::nullopt;
}

bool OpenWithDesktop(const std::string& path)
{
    if (path.empty())
        return false;
    // A name starting with '-' must not be read as an option of xdg-open.
    std::string target = path[0] == '-' ? "./" + path : path;
    int pid = SpawnProcess("xdg-open", {target});
    if (pid < 0)
        return false;
    // Reap it in the background; the viewer's own life is not ours to wait for.
    std::thread([pid] { WaitProcess(pid, 0xFFFFFFFFu); }).detach();
    return true;
}

std::string ReadStdinSecret(std::size_t maxBytes)
{
    std::string data;
    char buf[512];
    while (data.size() < maxBytes) {
        // Each read is capped by what remains, so the result never exceeds maxBytes; reading ends
        // early at end of input or on an error other than EINTR.
        std::size_t want = std::min(sizeof buf, maxBytes - data.size());
        ssize_t n = read(STDIN_FILENO, buf, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

}  // namespace qv
