#include "testing/servers/common/SessionThreads.h"

void CSessionThreads::Start(std::function<void()> session)
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_entries, [&](Entry& entry) {
            if (!*entry.done)
                return false;
            ended.push_back(std::move(entry.thread));
            return true;
        });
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
