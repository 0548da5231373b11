/*
 * Runs a derived class's Run on a std::thread and manages the thread's lifetime. Start creates the
 * thread, and Entry then records the thread's kernel id, names it, applies the stored priority and
 * stores Run's result. Join or the destructor reaps the thread. One mutex guards the std::thread
 * handle, the priority and the suspend count, while m_running, m_exitCode and m_tid are atomics
 * read without it. With auto-delete set, Entry detaches the thread and deletes the object itself
 * once Run returns.
 */
#include "media/buffers/WorkThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "platform/ThreadName.h"

namespace {
constexpr std::size_t kMaxName = 260;
}

// A null or empty name becomes "No name", and a longer one keeps its first 260 characters.
CWorkThread::CWorkThread(const char* name, int param)
    : m_name(name && *name ? std::string(name).substr(0, kMaxName) : std::string("No name")), m_param(param)
{}

CWorkThread::~CWorkThread()
{
    // Takes back one Suspend level and wakes any WaitWhileSuspended, so a body parked there can go
    // on toward its end.
    Resume();
    if (m_thread.joinable()) {
        // A thread cannot join itself, as std::thread::join throws for that, so a destructor
        // running on the worker thread detaches instead.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

BOOL CWorkThread::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running.load())
        return TRUE;
    if (m_thread.joinable())
        m_thread.join();  // an earlier run that has ended
    // Set before the thread exists, so a second Start made under the lock returns TRUE instead of
    // starting again.
    m_running = true;
    m_exitCode = STILL_ACTIVE;
    try {
        m_thread = std::thread(&CWorkThread::Entry, this);
    } catch (...) {
        m_running = false;
        return FALSE;
    }
    m_threadId = m_thread.get_id();
    return TRUE;
}

void CWorkThread::Entry(CWorkThread* self)
{
    // The kernel thread id is what setpriority needs, because std::thread::id cannot be passed to
    // it.
    self->m_tid = static_cast<int>(::syscall(SYS_gettid));
    qv::SetCurrentThreadName(self->m_name.c_str());
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // Taken under the mutex so that a SetPriority running at the same time cannot interleave
        // with this first application.
        self->ApplyPriority();
    }
    const int result = self->Run();
    // Stored before m_running falls, so GetExitCode never reads a stale code once it stops
    // reporting STILL_ACTIVE.
    self->m_exitCode = static_cast<DWORD>(result);
    if (self->m_autoDelete.load()) {
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            // Detaching here leaves the destructor nothing joinable, so it neither joins this very
            // thread nor destroys a joinable handle.
            if (self->m_thread.joinable())
                self->m_thread.detach();
        }
        self->m_running = false;
        // Nothing of self may be touched after this point.
        delete self;
        return;
    }
    self->m_running = false;
}

void CWorkThread::SetAutoDelete(BOOL autoDelete)
{
    m_autoDelete = autoDelete != FALSE;
}

void CWorkThread::Suspend()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_suspendCount;
}

void CWorkThread::Resume()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_suspendCount > 0)
            --m_suspendCount;
    }
    m_resumeCv.notify_all();
}

void CWorkThread::WaitWhileSuspended()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_resumeCv.wait(lock, [this] { return m_suspendCount == 0; });
}

void CWorkThread::SetPriority(int priority)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_priority = priority;
    if (m_running.load())
        ApplyPriority();
}

void CWorkThread::ApplyPriority()
{
    const int tid = m_tid.load();
    if (tid == 0)
        return;
    // The mapping is nice = -2 × priority, clamped to -20..19. HIGHEST (2) gives -4, TIME_CRITICAL
    // (15) gives -30 and is clamped to -20, and IDLE (-15) gives 30 and is clamped to 19.
    const int nice = std::clamp(-2 * m_priority, -20, 19);
    // Raising a thread above normal needs a privilege; without it the thread keeps its level.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

BOOL CWorkThread::GetExitCode(DWORD* exitCode)
{
    if (!exitCode)
        return FALSE;
    *exitCode = m_running.load() ? STILL_ACTIVE : m_exitCode.load();
    return TRUE;
}

void CWorkThread::Join()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The handle is moved out so the join below runs without the mutex, which Entry also
        // takes.
        thread = std::move(m_thread);
        m_threadId = std::thread::id();
        // With tid 0, a later SetPriority only stores the value.
        m_tid = 0;
    }
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else if (thread.joinable())
        thread.detach();
}
