#pragma once
// Base of the streams that have no hardware to keep time (the null and WAV-file
// devices): each Read or Write waits until its samples would have gone by in real time,
// unless pacing is off (tests, offline runs). Abort wakes a waiting call.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "media/sound/ISoundBackend.h"

class CPacedStream : public ISoundStream {
public:
    CPacedStream(int rate, bool paced) : m_rate(rate), m_paced(paced) {}

    void Abort() override;
    std::string ErrorText() override;

protected:
    // false when aborted while waiting.
    bool Pace(int samples);
    void SetError(const std::string& text);

private:
    const int m_rate;
    const bool m_paced;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_aborted = false;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_due;
    std::string m_error;
};
