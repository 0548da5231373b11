/*
 * Runs queued jobs one at a time, in order, on a single worker thread. Post wraps each job so its
 * result is posted back to m_context as a queued call. The worker is the last member, so the lock,
 * queue and flags exist before it starts.
 */
#include "client/app/LoginStepRunner.h"

CLoginStepRunner::CLoginStepRunner() : m_context(std::make_unique<QObject>()), m_worker([this] { Run(); }) {}

// Jobs not yet started are discarded. The join waits for the running job, and whatever that job
// posts is dropped when the context goes.
CLoginStepRunner::~CLoginStepRunner()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_worker.join();
    // Results posted but not yet delivered go with their context.
    m_context.reset();
}

bool CLoginStepRunner::Busy() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_running || !m_jobs.empty();
}

void CLoginStepRunner::Queue(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CLoginStepRunner::Run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            // Cleared before waiting, so Busy turns false once the queue has emptied.
            m_running = false;
            m_wake.wait(guard, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_running = true;
        }
        // Runs outside the lock, so Post and Busy never wait for a network step.
        job();
    }
}
