/*
 * Points the global log's debug sink at a string guarded by a mutex, so lines written on any
 * thread and the test's reads do not race. A second capture replaces the first one's sink, and
 * destroying either clears it.
 */
#pragma once
// For tests: collects every line the module's trace log writes while it lives.

#include <cstddef>
#include <mutex>
#include <string>

#include "common/TraceLog.h"

namespace qv::test {

class TraceCapture {
public:
    TraceCapture()
    {
        g_TraceLog.SetDebugSink([this](const char* text, std::size_t length) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_text.append(text, length);
        });
    }
    ~TraceCapture() { g_TraceLog.SetDebugSink(nullptr); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::string Text()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    // Copies the whole text under the lock, then searches the copy.
    bool Contains(const std::string& needle) { return Text().find(needle) != std::string::npos; }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text.clear();
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

}  // namespace qv::test
