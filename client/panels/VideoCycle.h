#pragma once
// The video rotation: a queue of candidate cameras (media ids) and the windows put into
// rotation. Once a period (6,000 ms unless set, 5,000..500,000) every rotating window
// shows the next candidate and the camera it showed goes back to the end of the queue.
//
// Threads: a worker thread keeps the time (on the injected clock) and only asks the host
// to run a rotation step on the UI thread (PostRotation, which must not wait); the step
// itself (RotateDue) runs on the UI thread, so no window is touched from the worker. The
// lock guards the two lists, the period, the running flag and the due time, and is never
// held while the host or the member table is called. Stop and RemoveWindow join the
// worker, which never waits on the UI thread, so they return at once.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WinTypes.h"

namespace qv {
class IClock;
}
class IConfUserManager;
class Qdlgbase;

class IVideoCycleHost {
public:
    // Worker thread: queue one RotateDue call on the UI thread; never waits.
    virtual void PostRotation() = 0;
    // UI thread: show the camera in the window; returns the media id it showed before.
    virtual WORD SwitchWindowMember(Qdlgbase* window, WORD mediaId) = 0;
    // UI thread: a window too small to see (hidden by the layout) is skipped.
    virtual bool IsRotationVisible(Qdlgbase* window) = 0;

protected:
    ~IVideoCycleHost() = default;
};

class CVideoCycle {
public:
    static constexpr DWORD kMinInterval = 5000;
    static constexpr DWORD kMaxInterval = 500000;
    static constexpr DWORD kFirstStepMs = 100;

    CVideoCycle();
    ~CVideoCycle();
    CVideoCycle(const CVideoCycle&) = delete;
    CVideoCycle& operator=(const CVideoCycle&) = delete;

    // Set before the first window is added.
    void SetHost(IVideoCycleHost* host) { m_host = host; }
    void SetClock(qv::IClock* clock) { m_clock = clock; }

    void SetUserManager(IConfUserManager* users);
    void SetInterval(DWORD milliseconds);
    DWORD Interval() const;
    void AddCandidate(WORD mediaId);
    void RemoveCandidate(WORD mediaId);
    // Every present camera of the member (bHasVideo bits) becomes a candidate.
    void AddUser(WORD userId);
    void RemoveUser(WORD userId);
    bool IsCandidate(WORD mediaId) const;
    std::vector<WORD> Candidates() const;

    void AddWindow(Qdlgbase* window);
    void RemoveWindow(Qdlgbase* window);
    bool IsRotating(Qdlgbase* window) const;
    bool IsRunning() const;
    // Ends the worker and forgets every window and candidate.
    void Stop();

    // UI thread: one rotation of every visible rotating window, in list order.
    void RotateDue();
    // The clock moved (tests, or after a clock change): the worker looks at it again.
    void Wake();

private:
    void Run();
    void Rotate(Qdlgbase* window);
    // The member's camera is present (member table consulted without m_lock).
    bool HasCamera(WORD mediaId);
    void JoinWorker();

    IVideoCycleHost* m_host = nullptr;
    qv::IClock* m_clock;
    IConfUserManager* m_users = nullptr;  // guarded by m_lock

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<WORD> m_candidates;     // guarded by m_lock
    std::vector<Qdlgbase*> m_windows;  // guarded by m_lock
    DWORD m_interval = 6000;           // guarded by m_lock
    bool m_running = false;            // guarded by m_lock
    std::uint32_t m_due = 0;           // guarded by m_lock
    std::thread m_thread;              // UI thread only
};
