/*
 * The new thread waits under m_mutex until Start sets m_started, then runs InitInstance, then Run
 * when that succeeded, then ExitInstance. PostThreadMessage appends to a queue guarded by the same
 * mutex and condition variable, and Run takes messages from it in order until kQuit.
 */
#include "docconv/ThreadBase.h"

CThreadBase::CThreadBase() = default;

CThreadBase::~CThreadBase()
{
    Join();
}

bool CThreadBase::Start()
{
    if (m_thread.joinable())
        return false;
    try {
        m_thread = std::thread(&CThreadBase::ThreadRoutine, this);
    } catch (const std::system_error&) {
        return false;
    }
    // m_threadId is set before m_started releases the thread, so Running is true before
    // ThreadRoutine can clear it.
    m_threadId = static_cast<std::uint64_t>(m_thread.native_handle());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = true;
    m_cv.notify_all();
    return true;
}

void CThreadBase::Join()
{
    // Joining from the thread itself is skipped, since std::thread::join would throw there.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CThreadBase::PostThreadMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({message, wParam, lParam});
    m_cv.notify_all();
}

int CThreadBase::OnThreadMessage(unsigned, std::intptr_t, std::intptr_t)
{
    return 0;
}

int CThreadBase::Run()
{
    for (;;) {
        Message m{};
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return !m_messages.empty(); });
            m = m_messages.front();
            m_messages.pop_front();
        }
        // Messages queued after kQuit are never handled.
        if (m.message == kQuit)
            return static_cast<int>(m.wParam);
        OnThreadMessage(m.message, m.wParam, m.lParam);
    }
}

void CThreadBase::ThreadRoutine()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_started; });
    }
    if (InitInstance())
        Run();
    ExitInstance();
    m_threadId = 0;
}
