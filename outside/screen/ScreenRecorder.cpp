/*
 * Runs the capture thread. Start resets the encoder state and launches Run. Run wakes every
 * kFrameIntervalMs (or on each Step in manual pace), calls Capture outside the lock, then counts
 * the step done. Capture clips the requested area, grabs it, and picks a key picture when the area
 * changes or kKeyIntervalMs has passed; the encoder's records then go to the sink. State shared
 * with the thread lives under m_lock.
 */
#include "outside/screen/ScreenRecorder.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "outside/screen/IRecordScreenSink.h"
#include "outside/screen/ScreenFormat.h"
#include "platform/ThreadName.h"

CScreenRecorder::CScreenRecorder(std::unique_ptr<IScreenSource> source, qv::IClock& clock, Pace pace)
    : m_source(std::move(source)), m_clock(clock), m_pace(pace)
{}

CScreenRecorder::~CScreenRecorder()
{
    Stop();
}

BOOL CScreenRecorder::Start(int left, int top, int right, int bottom, IRecordScreenSink* sink)
{
    // Any earlier run is ended first, so the thread's own state below can be reset without racing
    // it.
    Stop();
    if (sink == nullptr || !m_source)
        return FALSE;
    m_sink = sink;
    m_encoder.Reset();
    // An empty m_recorded makes the first picture differ from it, and so a key picture.
    m_recorded = Area{};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requested = Area{left, top, right, bottom};
        m_stop = false;
        m_running = true;
    }
    // If the thread cannot be created, m_running goes back to false, so Step returns false.
    try {
        m_thread = std::thread(&CScreenRecorder::Run, this);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = false;
        return FALSE;
    }
    return TRUE;
}

void CScreenRecorder::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // From inside the sink the thread cannot join itself; it ends after this picture.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CScreenRecorder::SetRecordRect(int left, int top, int right, int bottom)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_requested = Area{left, top, right, bottom};
}

bool CScreenRecorder::Step()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_running || m_stop)
        return false;
    // Each Step takes a ticket number and waits until the thread has done that many captures or
    // has left its loop; the return tells which of the two happened.
    const std::uint64_t target = ++m_stepsAsked;
    m_wake.notify_all();
    m_stepped.wait(lock, [&] { return m_stepsDone >= target || !m_running; });
    return m_stepsDone >= target;
}

void CScreenRecorder::Run()
{
    qv::SetCurrentThreadName("qv-screenrec");
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_pace == Pace::Manual) {
            m_wake.wait(lock, [this] { return m_stop || m_stepsAsked > m_stepsDone; });
        } else {
            m_wake.wait_until(lock, next, [this] { return m_stop; });
            // The deadline moves by a fixed interval but never falls behind now, so a slow capture
            // skips frames instead of firing a burst to catch up.
            next = std::max(next + std::chrono::milliseconds(kFrameIntervalMs), std::chrono::steady_clock::now());
        }
        if (m_stop)
            break;
        // The lock is released while grabbing and encoding, so SetRecordRect and Stop are not held
        // up by a capture.
        lock.unlock();
        Capture();
        lock.lock();
        // A capture answers at most one pending Step; in timer pace a Step is answered by the next
        // timed capture.
        if (m_stepsDone < m_stepsAsked)
            ++m_stepsDone;
        m_stepped.notify_all();
    }
    // Set under the lock before the last notify, so a waiting Step wakes and sees the thread has
    // gone.
    m_running = false;
    m_stepped.notify_all();
}

void CScreenRecorder::Capture()
{
    Area area;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        area = m_requested;
    }
    int screenWidth = 0;
    int screenHeight = 0;
    if (!m_source->ScreenSize(screenWidth, screenHeight))
        return;
    // 64-bit arithmetic: the corners come from the caller and may be anything.
    const long long left = std::max<long long>(area.left, 0);
    const long long top = std::max<long long>(area.top, 0);
    long long right = std::min<long long>(area.right, screenWidth);
    long long bottom = std::min<long long>(area.bottom, screenHeight);
    right = std::min(right, left + kMaxScreenWidth);
    bottom = std::min(bottom, top + kMaxScreenHeight);
    // Over the pixel cap the height is cut: a 7680 x 8192 area gets 33,177,600 / 7680 = 4320 rows.
    if (right > left && bottom > top && (right - left) * (bottom - top) > kMaxScreenPixels)
        bottom = top + kMaxScreenPixels / (right - left);
    if (right <= left || bottom <= top) {
        // Nothing to record; when an area comes back it starts with a key picture.
        m_recorded = Area{};
        return;
    }
    const Area clipped{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                       static_cast<int>(bottom)};
    if (!m_source->Grab(clipped.left, clipped.top, clipped.right - clipped.left, clipped.bottom - clipped.top, m_grab))
        return;
    const std::uint32_t now = m_clock.TickMs();
    const bool key =
        clipped != m_recorded || qv::TickDiff(now, m_lastKeyTick) >= static_cast<std::int32_t>(kKeyIntervalMs);
    if (key)
        m_lastKeyTick = now;
    m_recorded = clipped;
    // Records reach the sink on the capture thread, from inside Capture.
    m_encoder.Encode(m_grab, key, [this](std::uint16_t id, const std::uint8_t* data, std::uint16_t length) {
        m_sink->WriteScreen(id, data, length);
    });
}
