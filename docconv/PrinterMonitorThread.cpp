/*
 * Runs helper programs as jobs and watches them on one thread. AddJob spawns a program as a new
 * process group, opens a pidfd and an optional output pipe for it, stores the Job under m_mutex
 * and wakes the thread through m_wakeFd. Run polls the stop and wake eventfds plus each live job's
 * pidfd and pipe, and appends output up to kMaxOutput. For each job whose process ended it calls
 * Finish, which kills the group, reaps the process, records its status and sets m_jobDone. Callers
 * fetch and forget the result with JobOutcome; Stop signals m_stopFd.
 */
#include "docconv/PrinterMonitorThread.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/TraceLog.h"
#include "platform/Process.h"

namespace {

// Adds 1 to an eventfd's counter, which makes it readable for poll; a negative fd is skipped.
void Signal(int fd)
{
    const std::uint64_t one = 1;
    if (fd >= 0 && write(fd, &one, sizeof one) < 0)
        g_TraceLog.Write("CPrinterMonitorThread: no wake-up\n");
}

// The eventfd is non-blocking, so the first read returns and resets the whole counter and the next
// fails with EAGAIN, ending the loop.
void Drain(int fd)
{
    std::uint64_t value = 0;
    while (read(fd, &value, sizeof value) > 0) {
    }
}

}  // namespace

CPrinterMonitorThread::CPrinterMonitorThread(const char* printerName) : m_printerName(printerName ? printerName : "") {}

CPrinterMonitorThread::~CPrinterMonitorThread()
{
    Stop();
}

bool CPrinterMonitorThread::Start()
{
    if (!CThreadBase::Start())
        return false;
    // InitInstance sets m_ready on each of its paths, so m_initialised is settled when this wait
    // returns.
    m_ready.Wait();
    return m_initialised;
}

bool CPrinterMonitorThread::InitInstance()
{
    if (m_printerName.empty()) {
        m_ready.Set();
        // An empty printer name, or a null one that the constructor turned empty, fails the start.
        return false;
    }
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Both eventfds are needed; if only one opened, Stop still closes it.
    m_initialised = m_stopFd >= 0 && m_wakeFd >= 0;
    m_ready.Set();
    return m_initialised;
}

bool CPrinterMonitorThread::ExitInstance()
{
    m_initialised = false;
    // The thread is the only reaper: what is left is deleted and reaped here.
    std::map<std::uint32_t, Job> left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping under the lock empties m_jobs, so the kills and waits below run without the
        // mutex held.
        left.swap(m_jobs);
    }
    for (auto& [id, job] : left) {
        if (!job.done) {
            // Only unfinished jobs still own an unreaped process; finished ones were reaped in
            // Finish.
            qv::TerminateProcessGroup(job.pid);
            qv::WaitProcess(job.pid, qv::kInfinite);
        }
        if (job.pidFd >= 0)
            close(job.pidFd);
        if (job.outFd >= 0)
            close(job.outFd);
    }
    m_jobDone.Set();
    return true;
}

void CPrinterMonitorThread::Stop()
{
    if (m_stopFd >= 0)
        Signal(m_stopFd);
    // The eventfds are closed only after Join, since Run polls them until it returns.
    Join();
    if (m_stopFd >= 0)
        close(m_stopFd);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    // Resetting to -1 makes a second Stop, such as the destructor's after an explicit call, signal
    // and close nothing.
    m_stopFd = m_wakeFd = -1;
    m_initialised = false;
}

void CPrinterMonitorThread::Wake()
{
    Signal(m_wakeFd);
}

bool CPrinterMonitorThread::ClearJob()
{
    if (!m_initialised)
        return false;
    // After this, WaitJob returns only once some job ends and Finish sets the event again, or the
    // monitor exits.
    m_jobDone.Reset();
    m_jobId = 0;
    return true;
}

bool CPrinterMonitorThread::WaitJob(int seconds)
{
    if (!m_initialised)
        return false;
    // Seconds become milliseconds, so 30 waits 30000 ms; a negative value waits without limit.
    return m_jobDone.Wait(seconds < 0 ? qv::kInfinite : static_cast<std::uint32_t>(seconds) * 1000u);
}

std::uint32_t CPrinterMonitorThread::GetJobId() const
{
    return m_jobId.load();
}

bool CPrinterMonitorThread::DeleteJob(std::uint32_t jobId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end() || it->second.done)
        return false;
    // Not reaped before the monitor sees it, so the group id stays ours until then.
    qv::TerminateProcessGroup(it->second.pid);
    // True only means the kill was sent; the job leaves the queue when Run sees its process end
    // and calls Finish.
    return true;
}

std::uint32_t CPrinterMonitorThread::AddJob(const std::string& program, const std::vector<std::string>& args,
                                            bool keepOutput)
{
    if (!m_initialised)
        return 0;
    int pipeFds[2] = {-1, -1};
    // Without keepOutput no pipe is made and both ends stay -1.
    if (keepOutput && pipe2(pipeFds, O_CLOEXEC) != 0)
        return 0;
    if (pipeFds[0] >= 0)
        fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    qv::SpawnOptions options;
    options.newProcessGroup = true;
    options.quiet = true;
    options.stdoutFd = pipeFds[1];
    // An empty input of its own: a helper reads nothing of the terminal the client runs in.
    options.stdinData = std::string();
    const int pid = qv::SpawnProcess(program, args, options);
    // errno is saved at once because close and the trace write below may change it; it is restored
    // for the caller.
    const int spawnErrno = errno;
    // The parent's copy of the write end is closed so the read end reaches end of file once the
    // child's copies are closed.
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    if (pid < 0) {
        if (pipeFds[0] >= 0)
            close(pipeFds[0]);
        g_TraceLog.Write("CPrinterMonitorThread: %s could not be started (errno %d)\n", program.c_str(), spawnErrno);
        errno = spawnErrno;
        return 0;
    }
    Job job;
    job.pid = pid;
    // If pidfd_open fails, pidFd is -1 and Run falls back to checking this job with waitid every
    // 20 ms.
    job.pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    job.outFd = pipeFds[0];
    job.submitted = std::chrono::steady_clock::now();
    if (m_startedHook)
        m_startedHook(pid);
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ids wrap around and skip 0, which AddJob returns on failure: after 4294967295 comes 1.
        id = m_nextId++;
        if (m_nextId == 0)
            m_nextId = 1;
        m_jobs.emplace(id, std::move(job));
    }
    // Set only once the job is in the table, so GetJobId names a job Run can find.
    m_jobId = id;
    // Wakes Run so that its next poll includes the new job's descriptors.
    Wake();
    return id;
}

bool CPrinterMonitorThread::JobOutcome(std::uint32_t jobId, Outcome* outcome)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end() || !it->second.done)
        return false;
    *outcome = std::move(it->second.outcome);
    m_jobs.erase(it);
    return true;
}

int CPrinterMonitorThread::DeleteStaleJobs(int maxAgeSeconds)
{
    const auto now = std::chrono::steady_clock::now();
    int n = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [id, job] : m_jobs) {
        if (job.done)
            continue;
        // A negative maxAgeSeconds skips the age test, which is how DeleteAllJobs kills every
        // unfinished job; with 60, a job submitted 61 s ago is killed.
        if (maxAgeSeconds >= 0 && now - job.submitted <= std::chrono::seconds(maxAgeSeconds))
            continue;
        // The job stays in the table, not done; Run sees its process end and Finish records how it
        // ended.
        qv::TerminateProcessGroup(job.pid);
        g_TraceLog.Write("CPrinterMonitorThread: job %u of %s deleted\n", id, m_printerName.c_str());
        ++n;
    }
    return n;
}

std::size_t CPrinterMonitorThread::QueuedJobs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = 0;
    for (const auto& entry : m_jobs)
        n += entry.second.done ? 0 : 1;
    return n;
}

void CPrinterMonitorThread::ReadOutput(Job& job)
{
    char buf[4096];
    for (;;) {
        const ssize_t got = read(job.outFd, buf, sizeof buf);
        if (got > 0) {
            // The room left below kMaxOutput: with 65000 bytes kept and 4096 read, only 536 are
            // appended. Reading goes on when full, so the pipe keeps draining and the child does
            // not block on it.
            const std::size_t room = kMaxOutput - std::min(kMaxOutput, job.outcome.output.size());
            job.outcome.output.append(buf, std::min(room, static_cast<std::size_t>(got)));
            continue;
        }
        // A result of 0 is end of file; a negative one, such as EAGAIN on an empty pipe, keeps the
        // fd for the next poll.
        if (got == 0) {
            close(job.outFd);
            job.outFd = -1;
        }
        return;
    }
}

void CPrinterMonitorThread::Finish(std::uint32_t id)
{
    int pid = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Jobs are erased only by JobOutcome once done, or by ExitInstance on this thread, so an
        // id Run saw unfinished is still present.
        pid = m_jobs.at(id).pid;
    }
    // Helpers the job left behind in its group go with it, then it is reaped.
    qv::TerminateProcessGroup(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Job& job = m_jobs.at(id);
        job.done = true;
        job.outcome.exited = WIFEXITED(status);
        job.outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (job.outFd >= 0) {
            // A last read takes what is still in the pipe; the fd is then closed whether or not
            // end of file was reached.
            ReadOutput(job);
            if (job.outFd >= 0)
                close(job.outFd);
            job.outFd = -1;
        }
        if (job.pidFd >= 0)
            close(job.pidFd);
        job.pidFd = -1;
    }
    // Set after the outcome is stored, so a WaitJob caller woken here finds it through JobOutcome.
    m_jobDone.Set();
}

int CPrinterMonitorThread::Run()
{
    for (;;) {
        // The descriptor list is rebuilt from the table each round, so jobs added or finished
        // since the last poll are picked up; slots 0 and 1 are always the stop and wake eventfds.
        std::vector<struct pollfd> fds = {{m_stopFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // watched[i] describes fds[i + 2].
        std::vector<std::pair<std::uint32_t, bool>> watched;  // job id, is its pidfd
        bool anyWithoutPidFd = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& [id, job] : m_jobs) {
                if (job.done)
                    continue;
                if (job.pidFd >= 0) {
                    fds.push_back({job.pidFd, POLLIN, 0});
                    watched.emplace_back(id, true);
                } else {
                    anyWithoutPidFd = true;
                }
                if (job.outFd >= 0) {
                    fds.push_back({job.outFd, POLLIN, 0});
                    watched.emplace_back(id, false);
                }
            }
        }
        // When some job has no pidfd the poll times out every 20 ms so waitid can check it;
        // otherwise it blocks until a descriptor is ready.
        const int n = poll(fds.data(), fds.size(), anyWithoutPidFd ? 20 : -1);
        // EINTR just starts a new round; any other poll error ends the thread.
        if (n < 0 && errno != EINTR)
            return 0;
        if (fds[0].revents & POLLIN)
            return 0;
        if (fds[1].revents & POLLIN)
            Drain(m_wakeFd);
        std::vector<std::uint32_t> ended;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            const auto [id, isPid] = watched[i];
            // POLLHUP counts too, so a pipe whose writers closed is read to end of file and
            // closed, leaving the poll set.
            if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (isPid) {
                // A pidfd becomes readable when its process ends.
                ended.push_back(id);
            } else {
                std::lock_guard<std::mutex> lock(m_mutex);
                ReadOutput(m_jobs.at(id));
            }
        }
        if (anyWithoutPidFd) {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& [id, job] : m_jobs) {
                siginfo_t info{};
                if (!job.done && job.pidFd < 0 &&
                    waitid(P_PID, static_cast<id_t>(job.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == job.pid) {
                    ended.push_back(id);
                }
            }
        }
        // Finish runs with no lock held, since it blocks in waitpid and takes the mutex itself.
        for (std::uint32_t id : ended)
            Finish(id);
    }
}
