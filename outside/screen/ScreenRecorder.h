#pragma once
// The screen recorder: a capture thread of its own grabs the recorded area from a screen
// source kFrameIntervalMs apart (5 pictures a second), codes it with CScreenEncoder and
// hands the records to the sink. A key picture comes at the start, after the area
// changes and kKeyIntervalMs after the last one (on the injected clock), so playback can
// start after a seek. The area is clipped to the screen and to the format's limits; an
// empty area records nothing.
// Start, Stop and SetRecordRect may come from any one thread other than the capture
// thread; SetRecordRect may also race the capture thread. Stop joins the thread, so the
// sink is never called after Stop returns. Do not call Stop from inside the sink.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "outside/screen/IScreenRecorder.h"
#include "outside/screen/IScreenSource.h"
#include "outside/screen/ScreenEncoder.h"
#include "platform/Clock.h"

class CScreenRecorder final : public IScreenRecorder {
public:
    static constexpr int kFrameIntervalMs = 200;
    static constexpr std::uint32_t kKeyIntervalMs = 10000;

    // Timer: a picture every kFrameIntervalMs of real time. Manual: a picture only when
    // Step is called (tests).
    enum class Pace { Timer, Manual };

    CScreenRecorder(std::unique_ptr<IScreenSource> source, qv::IClock& clock, Pace pace = Pace::Timer);
    ~CScreenRecorder();
    CScreenRecorder(const CScreenRecorder&) = delete;
    CScreenRecorder& operator=(const CScreenRecorder&) = delete;

    BOOL Start(int left, int top, int right, int bottom, IRecordScreenSink* sink) override;
    void Stop() override;
    void SetRecordRect(int left, int top, int right, int bottom) override;

    // Manual pace: lets the capture thread take one picture and returns once its records
    // have reached the sink; false when the recorder is not running.
    bool Step();

private:
    struct Area {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Area&) const = default;
    };

    void Run();
    void Capture();

    const std::unique_ptr<IScreenSource> m_source;
    qv::IClock& m_clock;
    const Pace m_pace;

    std::thread m_thread;  // touched by the controlling thread only

    std::mutex m_lock;               // guards the members down to m_stepsDone
    std::condition_variable m_wake;  // stop, a step
    std::condition_variable m_stepped;
    Area m_requested;
    bool m_stop = false;
    bool m_running = false;  // the capture thread is in its loop
    std::uint64_t m_stepsAsked = 0;
    std::uint64_t m_stepsDone = 0;

    // The capture thread's own state.
    IRecordScreenSink* m_sink = nullptr;
    CScreenEncoder m_encoder;
    ScreenImage m_grab;
    Area m_recorded;  // the clipped area of the last picture; empty: none yet
    std::uint32_t m_lastKeyTick = 0;
};
