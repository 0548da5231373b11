#pragma once
// Base of the media engine's worker threads: derive, override Run, Start.
// Linux threads cannot be frozen from outside, so Suspend only takes effect where the
// body calls WaitWhileSuspended; priorities map onto the thread's nice value and are
// kept as they are when the system refuses them.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/WinTypes.h"

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

constexpr DWORD STILL_ACTIVE = 259;

class CWorkThread {
public:
    explicit CWorkThread(const char* name = nullptr, int param = 0);
    virtual ~CWorkThread();
    CWorkThread(const CWorkThread&) = delete;
    CWorkThread& operator=(const CWorkThread&) = delete;

    // Starts the thread unless it already runs; whether it runs.
    virtual BOOL Start();
    // The object deletes itself when Run returns; Join must not be called then.
    virtual void SetAutoDelete(BOOL autoDelete);
    virtual void Suspend();
    virtual void Resume();
    virtual void SetPriority(int priority);
    // STILL_ACTIVE while the thread runs, then Run's result.
    virtual BOOL GetExitCode(DWORD* exitCode);
    // Waits without a limit for the thread to end.
    virtual void Join();
    // The thread body.
    virtual int Run() { return 0; }

    const std::string& Name() const { return m_name; }
    int Param() const { return m_param; }
    bool IsRunning() const { return m_running.load(); }
    std::thread::id ThreadId() const { return m_threadId; }

protected:
    // Blocks while Suspend calls outnumber Resume calls.
    void WaitWhileSuspended();

private:
    static void Entry(CWorkThread* self);
    void ApplyPriority();

    std::atomic<bool> m_autoDelete{false};
    std::thread m_thread;
    std::thread::id m_threadId;
    std::atomic<int> m_tid{0};
    std::string m_name;
    int m_param;
    std::atomic<bool> m_running{false};
    std::atomic<DWORD> m_exitCode{0};
    int m_priority = THREAD_PRIORITY_NORMAL;
    std::mutex m_mutex;
    std::condition_variable m_resumeCv;
    int m_suspendCount = 0;
};
