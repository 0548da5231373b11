/*
 * Runs one device thread at a time and stops it with a bounded wait. StartThread resets the stop
 * flag, the failure, the error text and the ended event before it launches body, and the thread
 * sets the event when body returns. StopThread raises the stop flag, waits on that event, aborts
 * the stream once the limit passes, joins, and only then releases the stream.
 */
#include "media/sound/SoundDeviceBase.h"

#include "common/TraceLog.h"
#include "media/sound/SoundBackends.h"

CSoundDeviceBase::CSoundDeviceBase(ISoundBackend* backend, qv::IClock* clock)
    : m_backend(backend ? backend : &DefaultSoundBackend()), m_clock(clock ? clock : &qv::DefaultClock())
{}

CSoundDeviceBase::~CSoundDeviceBase()
{
    StopThread();
}

std::string CSoundDeviceBase::ErrorText() const
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_error;
}

void CSoundDeviceBase::Fail(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        m_error = text;
    }
    m_failed.store(true);
}

void CSoundDeviceBase::StartThread(void (*body)(CSoundDeviceBase*))
{
    // Cleared before the new thread exists, so a failure from an earlier run cannot show through
    // Failed or ErrorText.
    m_stopping.store(false);
    m_failed.store(false);
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        m_error.clear();
    }
    m_ended.Reset();
    m_thread = std::thread([this, body] {
        body(this);
        m_ended.Set();
    });
}

void CSoundDeviceBase::StopThread()
{
    m_stopping.store(true);
    if (m_thread.joinable()) {
        // The wait is measured on the device's clock, polled in short real slices, so
        // a test can move time past the limit without waiting for it.
        const std::uint32_t start = m_clock->TickMs();
        // Example: start = 1000 ms on the device clock. The loop polls every 5 ms of real time
        // until TickMs reaches 4000, then calls Abort; the join below still waits for body to
        // return.
        while (!m_ended.Wait(5)) {
            if (qv::TickDiff(m_clock->TickMs(), start) >= static_cast<std::int32_t>(kStopWaitMs)) {
                WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CSoundDeviceBase::StopThread>,device stalled, reset\r\n");
                if (m_stream)
                    m_stream->Abort();
                break;
            }
        }
        m_thread.join();
    }
    // Released only after the join, so the thread never touches a stream that is gone.
    m_stream.reset();
}
