#pragma once
// The threads of a reference server's sessions. Each new one reaps those that have ended,
// and so does Reap, which the accept loop calls while it waits: a server left running
// holds a thread only for every open connection, also after the last one went.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CSessionThreads {
public:
    CSessionThreads() = default;
    ~CSessionThreads() { JoinAll(); }
    CSessionThreads(const CSessionThreads&) = delete;
    CSessionThreads& operator=(const CSessionThreads&) = delete;

    // Runs the session on a thread of its own; joins the threads whose sessions ended.
    void Start(std::function<void()> session);
    // Joins the threads whose sessions ended; when any was, gives the memory they freed
    // back to the system.
    void Reap();
    // Waits for every session; they must be ending (their connections shut down).
    void JoinAll();
    // Threads not yet reaped.
    std::size_t Count() const;

private:
    // Takes the ended threads off the list.
    std::vector<std::thread> TakeEndedLocked();

    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};
