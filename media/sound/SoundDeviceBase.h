#pragma once
// The thread, the stream and the stop of one audio device run. A device thread moves
// 20 ms blocks between its stream and the engine; Stop asks it to end and waits for it
// at most kStopWaitMs of the device's clock: a stream that stalls is then aborted (its
// blocked call returns) so a stop never hangs on a device that no longer answers.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/sound/ISoundBackend.h"
#include "platform/Clock.h"
#include "platform/Sync.h"

class CSoundDeviceBase {
public:
    static constexpr std::uint32_t kStopWaitMs = 3000;

    // A failure that ended the running device (the stream broke): true once the
    // device thread has ended because of it; the text says why.
    bool Failed() const { return m_failed.load(); }
    std::string ErrorText() const;
    // true once the device thread has ended (after a failure or a stop), within timeoutMs.
    bool WaitEnded(std::uint32_t timeoutMs) { return m_ended.Wait(timeoutMs); }

protected:
    CSoundDeviceBase(ISoundBackend* backend, qv::IClock* clock);
    ~CSoundDeviceBase();

    // Runs body on the device thread; the stream must be open.
    void StartThread(void (*body)(CSoundDeviceBase*));
    // Asks the thread to end, waits as said above, then closes the stream.
    void StopThread();
    void Fail(const std::string& text);
    bool Stopping() const { return m_stopping.load(); }

    ISoundBackend* m_backend;
    qv::IClock* m_clock;
    std::unique_ptr<ISoundStream> m_stream;

private:
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_failed{false};
    qv::CEvent m_ended{true, true};  // signalled while no thread runs
    mutable std::mutex m_errorLock;
    std::string m_error;
};
