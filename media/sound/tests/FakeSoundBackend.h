#pragma once
// A sound system for tests: one capture and one playback device whose streams deliver
// a ramp (capture) or record what they get (playback), and can be told to stall: the
// next Read/Write blocks until Abort, remembering the clock's tick when Abort came.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "media/sound/ISoundBackend.h"
#include "platform/Clock.h"

class FakeSoundBackend : public ISoundBackend {
public:
    explicit FakeSoundBackend(qv::IClock* clock) : m_clock(clock) {}

    const char* Name() const override { return "fake"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override { return {{"fake-in", "Fake input"}}; }
    std::vector<SoundDeviceInfo> PlaybackDevices() override { return {{"fake-out", "Fake output"}}; }
    std::unique_ptr<ISoundStream> OpenCapture(int device, int rate, std::string& error) override;
    std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) override;

    // Calls after this many blocks stall (-1: never) or fail (-1: never).
    void StallAfter(int blocks) { m_stallAfter = blocks; }
    void FailAfter(int blocks) { m_failAfter = blocks; }
    // Playback streams opened after this say they wait for room, as a sound server's do.
    void WaitsForRoom(bool on) { m_waitsForRoom = on; }

    // Waits (generous real limit) until a stream call is blocked in its stall.
    bool WaitStalled();
    bool Aborted();
    std::uint32_t AbortTick();
    int OpenedRate() { return m_openedRate; }
    std::vector<short> Written();

    // For the streams.
    int Serve(short* samples, const short* written, int count);
    void Abort();

private:
    qv::IClock* m_clock;
    int m_stallAfter = -1;
    int m_failAfter = -1;
    bool m_waitsForRoom = false;
    int m_openedRate = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_blocks = 0;
    short m_next = 0;
    bool m_stalled = false;
    bool m_aborted = false;
    std::uint32_t m_abortTick = 0;
    std::vector<short> m_written;
};
