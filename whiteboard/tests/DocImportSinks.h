#pragma once
// A progress view and an end sink for the document converter that log what they were
// told and let a test wait for the end.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "whiteboard/DocConverter.h"

namespace doccorpus {

class ConvertLog : public IConvertProgress, public IDocConvertSink {
public:
    void Begin() override { Add("Begin"); }
    void End() override { Add("End"); }
    void SetTotal(int n) override { Add("SetTotal " + std::to_string(n)); }
    void Step(int i) override { Add("Step " + std::to_string(i)); }
    void OnConvertEnd(CDocConverter*, const DocConvertResult& result) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_results.push_back(result);
        m_changed.notify_all();
    }
    // The result of the conversion, once it ended (false after the generous limit).
    bool WaitEnd(DocConvertResult* result, std::chrono::seconds limit = std::chrono::seconds(120))
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_changed.wait_for(lock, limit, [&] { return !m_results.empty(); }))
            return false;
        *result = m_results.front();
        return true;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    int Ends()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<int>(m_results.size());
    }

private:
    void Add(std::string call)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    std::mutex m_lock;  // guards everything below
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    std::vector<DocConvertResult> m_results;
};

}  // namespace doccorpus
