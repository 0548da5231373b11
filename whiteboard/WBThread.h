#pragma once
// The library's small thread base: a thread that runs ThreadProc of its object. The owner
// starts it once and joins it; Join must not be called on the thread itself.

#include <thread>

class CWBThread {
public:
    virtual ~CWBThread();
    bool HasThread() const { return m_thread.joinable(); }

protected:
    virtual int ThreadProc() = 0;
    // Starts the thread unless one exists; true when a thread exists afterwards.
    bool StartThread();
    // Waits for the thread to end (no time limit) and forgets it.
    void JoinThread();

private:
    std::thread m_thread;
};
