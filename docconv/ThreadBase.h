#pragma once
// A thread with an initialise / run / exit protocol: InitInstance, then Run when it
// succeeded, then ExitInstance, all on the new thread. The base Run is a message loop
// handing each posted message to OnThreadMessage until kQuit arrives.
//
// Start and PostThreadMessage from any thread; the virtual operations run on the new
// thread. The owner stops a derived thread by its own means, then calls Join.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

class CThreadBase {
public:
    static constexpr unsigned kQuit = 0x0012;  // WM_QUIT

    CThreadBase();
    virtual ~CThreadBase();  // joins the thread when it still runs
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // The new thread never starts its work before Start has recorded it.
    bool Start();
    void PostThreadMessage(unsigned message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    void Join();
    bool Running() const { return m_threadId != 0; }

protected:
    virtual bool InitInstance() { return true; }
    virtual bool ExitInstance() { return true; }
    virtual int OnThreadMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam);
    virtual int Run();

private:
    struct Message {
        unsigned message;
        std::intptr_t wParam;
        std::intptr_t lParam;
    };
    void ThreadRoutine();

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_started = false;
    std::deque<Message> m_messages;
    // Set by Start, cleared when the thread's protocol has ended.
    std::atomic<std::uint64_t> m_threadId{0};
};
