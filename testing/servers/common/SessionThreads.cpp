#include "testing/servers/common/SessionThreads.h"

#include <malloc.h>

std::vector<std::thread> CSessionThreads::TakeEndedLocked()
{
    std::vector<std::thread> ended;
    std::erase_if(m_entries, [&](Entry& entry) {
        if (!*entry.done)
            return false;
        ended.push_back(std::move(entry.thread));
        return true;
    });
    return ended;
}

void CSessionThreads::Reap()
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ended = TakeEndedLocked();
    }
    if (ended.empty())
        return;
    for (auto& thread : ended)
        thread.join();
    // A session's queue and buffers went with it; without this the allocator keeps the
    // pages of many watchers that left.
    malloc_trim(0);
}

void CSessionThreads::Start(std::function<void()> session)
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ended = TakeEndedLocked();
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_entries.push_back({std::thread([session = std::move(session), done] {
                                 session();
                                 *done = true;
                             }),
                             done});
    }
    // Ended sessions are at their last line: their threads return at once.
    for (auto& thread : ended)
        thread.join();
}

void CSessionThreads::JoinAll()
{
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entries.swap(m_entries);
    }
    for (auto& entry : entries)
        if (entry.thread.joinable())
            entry.thread.join();
}

std::size_t CSessionThreads::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}
