/*
 * Installs itself as the transport log for its lifetime and appends each logged text under a
 * mutex, so transport threads can log while a test reads Text(), which returns a copy.
 */
#pragma once
// For tests: collects every line the transport logs while it lives.

#include <mutex>
#include <string>

#include "platform/qtcpc/ITransportLog.h"

namespace qtcpc::test {

class LogCapture : public ITransportLog {
public:
    LogCapture() { SetTransportLog(this); }
    ~LogCapture() { SetTransportLog(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The level is ignored and lines are joined with no separator between them.
    void WriteLine(int, const char* text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text += text;
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

}  // namespace qtcpc::test
