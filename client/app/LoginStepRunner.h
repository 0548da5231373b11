#pragma once
// Runs the login's blocking steps (connect, room list, room entry, update query) one
// after another on a worker thread of its own and hands each result to the UI thread as
// a queued call carrying its values, so the UI thread never waits on the network.
//
// Threads: Post and the destructor are called on the UI thread (the thread that made the
// runner); work runs on the worker; done runs on the UI thread. A result still under way
// when the runner is destroyed is dropped: the destructor waits for the step that runs
// and never calls its done.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class CLoginStepRunner {
public:
    CLoginStepRunner();
    ~CLoginStepRunner();
    CLoginStepRunner(const CLoginStepRunner&) = delete;
    CLoginStepRunner& operator=(const CLoginStepRunner&) = delete;

    // Runs work on the worker, then done(result) on the UI thread.
    template <class Result>
    void Post(std::function<Result()> work, std::function<void(Result)> done)
    {
        QObject* context = m_context.get();
        Queue([context, work = std::move(work), done = std::move(done)]() mutable {
            Result result = work();
            QMetaObject::invokeMethod(
                context, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
                Qt::QueuedConnection);
        });
    }

    // True while a step is queued or runs.
    bool Busy() const;

private:
    void Queue(std::function<void()> job);
    void Run();

    // Lives on the UI thread; queued results die with it.
    std::unique_ptr<QObject> m_context;
    mutable std::mutex m_lock;  // guards m_jobs, m_running, m_stop
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_worker;
};
