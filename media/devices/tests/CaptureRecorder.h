/*
 * Records, under one mutex, what the streaming thread of a CDSCapture hands to its callbacks: a
 * frame count, each frame's length, a copy of the newest frame and, while KeepFrames(true) is set,
 * a copy of every frame. Both callbacks notify one condition variable. A test thread therefore
 * waits with a timeout in WaitFrames or WaitEnd, then reads the state through getters that return
 * copies taken under the lock.
 */
#pragma once
// For tests: a capture that keeps what its streaming thread delivers.

#include <condition_variable>
#include <mutex>
#include <vector>

#include "media/devices/DSCapture.h"

class CCaptureRecorder : public CDSCapture {
public:
    using CDSCapture::CDSCapture;
    // Capture is stopped here, in the derived destructor, so it ends while the mutex and vectors
    // below still exist; the base destructor runs only after they are destroyed.
    ~CCaptureRecorder() override { StopCapture(); }

    void OnCaptureData(double, BYTE* buffer, long length) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_frames;
        m_lengths.push_back(length);
        // m_last is replaced, not appended to, so it holds only the newest frame; a length of 0
        // leaves it empty.
        m_last.assign(buffer, buffer + length);
        if (m_keep)
            m_kept.push_back(m_last);
        m_changed.notify_all();
    }
    void OnCaptureEnd(int end) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_end = end;
        m_changed.notify_all();
    }

    // Waits (with a generous limit for loaded machines) until n frames have come.
    bool WaitFrames(int n, int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate lets frames that came before the call count at once and ignores spurious
        // wakeups; false means the limit passed first.
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_frames >= n; });
    }
    bool WaitEnd(int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_end != kCaptureRunning; });
    }
    int Frames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    std::vector<BYTE> Last()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }
    std::vector<long> Lengths()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lengths;
    }
    void KeepFrames(bool keep)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keep = keep;
    }
    std::vector<std::vector<BYTE>> Kept()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_kept;
    }
    int End()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_end;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_frames = 0;
    int m_end = kCaptureRunning;
    bool m_keep = false;
    std::vector<long> m_lengths;
    std::vector<BYTE> m_last;
    std::vector<std::vector<BYTE>> m_kept;
};
