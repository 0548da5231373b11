/*
 * Keeps a queue of candidate cameras and a list of rotating windows, and steps every visible
 * window to the next camera once per period. A media id is a member id with the camera number in
 * its two low bits, so AddUser and RemoveUser cover the ids userId to userId + 3. The first
 * AddWindow starts the worker, whose Run loop only posts steps, and RotateDue does the switching
 * on the UI thread. The last RemoveWindow or Stop ends and joins the worker.
 */
#include "client/panels/VideoCycle.h"

#include <algorithm>
#include <chrono>

#include "confmgr/IConfUserManager.h"
#include "platform/Clock.h"

CVideoCycle::CVideoCycle() : m_clock(&qv::DefaultClock()) {}

CVideoCycle::~CVideoCycle()
{
    Stop();
}

void CVideoCycle::SetUserManager(IConfUserManager* users)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_users = users;
}

void CVideoCycle::SetInterval(DWORD milliseconds)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Example: 1000 becomes 5000, and 600000 becomes 500000.
    m_interval = std::clamp(milliseconds, kMinInterval, kMaxInterval);
}

DWORD CVideoCycle::Interval() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_interval;
}

bool CVideoCycle::HasCamera(WORD mediaId)
{
    // The pointer is taken under m_lock, but the member table is locked and read without it.
    IConfUserManager* users = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        users = m_users;
    }
    if (users == nullptr)
        return false;
    bool present = false;
    users->Lock();
    // Example: media id 0x0106 looks up member 0x0104 and tests its camera bit 2 (value 4).
    if (const ST_USER_INFO* user = users->FindUser(static_cast<WORD>(mediaId & ~3u)))
        present = (user->bHasVideo & (1u << (mediaId & 3u))) != 0;
    users->Unlock();
    return present;
}

void CVideoCycle::AddCandidate(WORD mediaId)
{
    // Zero is never queued. The second search under the lock catches a duplicate that another
    // thread added after IsCandidate returned.
    if (mediaId == 0 || IsCandidate(mediaId) || !HasCamera(mediaId))
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::find(m_candidates.begin(), m_candidates.end(), mediaId) == m_candidates.end())
        m_candidates.push_back(mediaId);
}

void CVideoCycle::RemoveCandidate(WORD mediaId)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_candidates.erase(std::remove(m_candidates.begin(), m_candidates.end(), mediaId), m_candidates.end());
}

void CVideoCycle::AddUser(WORD userId)
{
    for (WORD k = 0; k < 4; ++k)
        AddCandidate(static_cast<WORD>(userId + k));
}

void CVideoCycle::RemoveUser(WORD userId)
{
    for (WORD k = 0; k < 4; ++k)
        RemoveCandidate(static_cast<WORD>(userId + k));
}

bool CVideoCycle::IsCandidate(WORD mediaId) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(m_candidates.begin(), m_candidates.end(), mediaId) != m_candidates.end();
}

std::vector<WORD> CVideoCycle::Candidates() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return {m_candidates.begin(), m_candidates.end()};
}

void CVideoCycle::AddWindow(Qdlgbase* window)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A window added twice is kept once; only the first window added while stopped starts the
    // worker.
    if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end())
        m_windows.push_back(window);
    if (m_running)
        return;
    m_running = true;
    // The first step comes shortly after the start, the next ones a period apart.
    m_due = m_clock->TickMs() + kFirstStepMs;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void CVideoCycle::RemoveWindow(Qdlgbase* window)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
        if (!m_windows.empty() || !m_running)
            return;
        m_running = false;
    }
    m_wake.notify_all();
    // Joined outside m_lock, which the worker needs in order to see the cleared flag and leave
    // Run.
    JoinWorker();
}

bool CVideoCycle::IsRotating(Qdlgbase* window) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
}

bool CVideoCycle::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_running;
}

void CVideoCycle::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = false;
    }
    m_wake.notify_all();
    JoinWorker();
    std::lock_guard<std::mutex> lock(m_lock);
    m_windows.clear();
    m_candidates.clear();
}

void CVideoCycle::JoinWorker()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CVideoCycle::Wake()
{
    {
        // Taking m_lock once places this notify after any check the worker made before waiting, so
        // the wake is not lost.
        std::lock_guard<std::mutex> lock(m_lock);
    }
    m_wake.notify_all();
}

void CVideoCycle::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (m_running) {
        // An early or spurious wake goes back to waiting for the time still left.
        const std::int32_t left = qv::TickDiff(m_due, m_clock->TickMs());
        if (left > 0) {
            m_wake.wait_for(lock, std::chrono::milliseconds(left));
            continue;
        }
        // The next due time counts from now, not from the missed one: a step at 10,250 with a
        // 6,000 ms period is followed by one at 16,250, with no catch-up steps.
        m_due = m_clock->TickMs() + m_interval;
        lock.unlock();
        if (m_host)
            m_host->PostRotation();
        lock.lock();
    }
}

void CVideoCycle::RotateDue()
{
    std::vector<Qdlgbase*> windows;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running)
            return;
        windows = m_windows;
    }
    for (Qdlgbase* window : windows)
        if (m_host && m_host->IsRotationVisible(window))
            Rotate(window);
}

void CVideoCycle::Rotate(Qdlgbase* window)
{
    WORD next = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_candidates.empty())
            return;
        next = m_candidates.front();
        m_candidates.pop_front();
    }
    if (next == 0)
        return;
    // Example: with queue A, B, C and the window showing X, it shows A and the queue becomes B, C,
    // X; a window that showed nothing (0) gives nothing back.
    const WORD previous = m_host->SwitchWindowMember(window, next);
    if (previous != 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_candidates.push_back(previous);
    }
}
