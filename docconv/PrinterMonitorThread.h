#pragma once
// The job monitor of the conversion engine. Here the printer's queue is the engine's own:
// a print job is one helper program (the office suite, poppler's tools) started with an
// argument vector, never through a shell, as the leader of a process group of its own.
// The monitor's thread watches every queued job; when one leaves the queue (it ended or
// was deleted) the job-done event is set. Deleting a job kills its whole process group,
// so helpers the program started go with it. A job's standard output may be kept
// (bounded); its error output is dropped.
//
// AddJob, ClearJob, WaitJob, GetJobId, DeleteJob and JobOutcome are called on the engine's
// thread; DeleteStaleJobs on the cleaner's; the job table is guarded by one mutex that is
// never held while a process is waited for.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "docconv/ThreadBase.h"
#include "platform/Sync.h"

class CPrinterMonitorThread : public CThreadBase {
public:
    static constexpr std::size_t kMaxOutput = 64 * 1024;
    struct Outcome {
        bool exited = false;  // false: deleted (killed) or still queued
        int exitCode = -1;
        std::string output;
    };

    explicit CPrinterMonitorThread(const char* printerName);
    ~CPrinterMonitorThread() override;

    // Returns once the thread has opened its queue (or failed to).
    bool Start();
    // Ends the thread; jobs still queued are deleted first.
    void Stop();

    bool ClearJob();
    // seconds -1 waits without limit. False on time-out, or when the monitor is not running.
    bool WaitJob(int seconds);
    std::uint32_t GetJobId() const;
    bool DeleteJob(std::uint32_t jobId);

    // Queues a job: program with args (args[0] not included). Returns its id, or 0 when the
    // program could not be started (errno tells why). The new job becomes the current one.
    std::uint32_t AddJob(const std::string& program, const std::vector<std::string>& args, bool keepOutput);
    // The outcome of a job that left the queue; forgets it. False while it is queued.
    bool JobOutcome(std::uint32_t jobId, Outcome* outcome);
    // Deletes every queued job older than maxAgeSeconds; returns how many.
    int DeleteStaleJobs(int maxAgeSeconds);
    int DeleteAllJobs() { return DeleteStaleJobs(-1); }
    std::size_t QueuedJobs();
    // For tests: called on AddJob's thread once the program runs, before its job is queued.
    void SetStartedHook(std::function<void(int pid)> hook) { m_startedHook = std::move(hook); }

protected:
    bool InitInstance() override;
    bool ExitInstance() override;
    int Run() override;

private:
    struct Job {
        int pid = -1;
        int pidFd = -1;
        int outFd = -1;
        std::chrono::steady_clock::time_point submitted;
        bool done = false;
        Outcome outcome;
    };
    void Wake();
    // On the monitor thread: the job's program ended; its group goes and it is reaped.
    void Finish(std::uint32_t id);
    void ReadOutput(Job& job);

    std::string m_printerName;
    int m_stopFd = -1;  // eventfd
    int m_wakeFd = -1;  // eventfd: the job table changed
    std::atomic<bool> m_initialised{false};
    qv::CEvent m_ready{true, false};
    qv::CEvent m_jobDone{true, false};
    std::atomic<std::uint32_t> m_jobId{0};
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Job> m_jobs;
    std::uint32_t m_nextId = 1;
    std::function<void(int pid)> m_startedHook;
};
