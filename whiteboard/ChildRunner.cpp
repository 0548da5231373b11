/*
 * Runs a program in its own process group and waits until it exits, its deadline passes or Stop is
 * called from another thread, optionally keeping up to kMaxOutput bytes of its standard output.
 * Stop adds to an eventfd counter, Stopped polls it without reading and Reset drains it, so a stop
 * holds for every later Run until Reset. Run polls the stop fd, a pidfd for the child and the
 * output pipe together; however the loop ends, the whole group is terminated and the child reaped.
 */
#include "whiteboard/ChildRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/TraceLog.h"
#include "platform/Process.h"

// Non-blocking so Reset's read loop ends once the counter is zero instead of blocking.
CChildRunner::CChildRunner() : m_stopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CChildRunner::~CChildRunner()
{
    if (m_stopFd >= 0) close(m_stopFd);
}

void CChildRunner::Stop()
{
    const std::uint64_t one = 1;
    if (write(m_stopFd, &one, sizeof one) < 0) g_TraceLog.Write("CChildRunner: stop not signalled\n");
}

void CChildRunner::Reset()
{
    std::uint64_t value = 0;
    while (read(m_stopFd, &value, sizeof value) > 0) {
    }
}

bool CChildRunner::Stopped() const
{
    struct pollfd pfd {m_stopFd, POLLIN, 0};
    // A zero-timeout poll only looks; the stop signal is not consumed.
    return poll(&pfd, 1, 0) > 0;
}

CChildRunner::Outcome CChildRunner::Run(const std::string& program, const std::vector<std::string>& args,
                                        Deadline deadline, std::string* output)
{
    Outcome outcome;
    // Already stopped: nothing is started.
    if (Stopped()) {
        outcome.end = End::Stopped;
        return outcome;
    }
    int pipeFds[2] = {-1, -1};
    // The pipe is made only when output is wanted; if it cannot be made, nothing is started.
    if (output && pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;
    // The reading end never blocks: a helper of the child may hold the pipe open.
    if (pipeFds[0] >= 0) fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    qv::SpawnOptions options;
    options.newProcessGroup = true;
    options.quiet = true;
    options.stdoutFd = pipeFds[1];
    const int pid = qv::SpawnProcess(program, args, options);
    // The parent's write end is closed right away, so reads see end of file once the child's
    // copies close.
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    if (pid < 0) {
        if (pipeFds[0] >= 0) close(pipeFds[0]);
        g_TraceLog.Write("CChildRunner: %s could not be started (errno %d)\n", program.c_str(), errno);
        return outcome;
    }
    // pidfd_open can fail and return -1; the loop then falls back to polling the child.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int outFd = pipeFds[0];
    bool exited = false;
    for (;;) {
        struct pollfd fds[3] = {{m_stopFd, POLLIN, 0}, {pidFd, POLLIN, 0}, {outFd, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        // Checked before every poll, so steady output cannot keep the loop past the deadline.
        if (left.count() <= 0) {
            outcome.end = End::TimedOut;
            break;
        }
        // Without a pidfd the child is looked at every 20 ms.
        const int wait = pidFd >= 0 ? static_cast<int>(std::min<long long>(left.count(), 60000)) : 20;
        const int n = poll(fds, 3, wait);
        // Any other poll error leaves the loop without setting an end.
        if (n < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            outcome.end = End::Stopped;
            break;
        }
        // POLLHUP is included so the end of the pipe is seen and outFd closed; poll ignores the
        // entry once outFd is -1.
        if (outFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP))) {
            char buf[4096];
            const ssize_t got = read(outFd, buf, sizeof buf);
            // Output past kMaxOutput is still read and thrown away, keeping the pipe drained so
            // the child does not block on a full pipe.
            if (got > 0 && output->size() < kMaxOutput) {
                output->append(buf, std::min<std::size_t>(static_cast<std::size_t>(got), kMaxOutput - output->size()));
            } else if (got == 0) {
                close(outFd);
                outFd = -1;
            }
        }
        if (pidFd < 0 || (fds[1].revents & POLLIN)) {
            // Looked at without reaping, so the group id cannot be taken by another
            // process before the group is killed below.
            siginfo_t info{};
            // WNOHANG returns 0 with si_pid 0 while the child still runs, hence the si_pid check.
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
                exited = true;
                outcome.end = End::Exited;
                break;
            }
        }
    }
    // Helpers the child left behind in its group go with it.
    qv::TerminateProcessGroup(pid);
    const auto status = qv::WaitProcess(pid, 0xFFFFFFFFu);
    // The exit code is kept only when the child ended by itself; -1 when no status was obtained.
    if (exited) outcome.exitCode = status.value_or(-1);
    // What the child wrote last is still in the pipe.
    while (outFd >= 0 && output->size() < kMaxOutput) {
        char buf[4096];
        const ssize_t got = read(outFd, buf, std::min(sizeof buf, kMaxOutput - output->size()));
        // The reading end is non-blocking, so the drain stops at the first empty read.
        if (got <= 0) break;
        output->append(buf, static_cast<std::size_t>(got));
    }
    if (pidFd >= 0) close(pidFd);
    if (outFd >= 0) close(outFd);
    // Only time-outs and stops are logged; a normal exit is not.
    if (outcome.end != End::Exited) {
        g_TraceLog.Write("CChildRunner: %s %s, its process group killed\n", program.c_str(),
                         outcome.end == End::TimedOut ? "ran past its time limit" : "stopped");
    }
    return outcome;
}
