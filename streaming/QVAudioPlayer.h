#pragma once
// Plays decoded PCM on a playback device of the sound system (the waveOut stand-in):
// blocks are queued, a player thread writes them to the device (mixed down to the mono
// stream the devices take) and, once one has gone through, counts it off and calls the
// refill callback while fewer than two remain queued.

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/audio/WaveFormat.h"
#include "platform/WinTypes.h"

#include "media/sound/ISoundBackend.h"

class CQVAudioPlayer {
public:
    CQVAudioPlayer() = default;
    ~CQVAudioPlayer() { Stop(); }
    CQVAudioPlayer(const CQVAudioPlayer&) = delete;
    CQVAudioPlayer& operator=(const CQVAudioPlayer&) = delete;

    // 16-bit PCM of 1 or 2 channels; false when the device cannot be opened.
    BOOL Open(int device, const WAVEFORMATEX& format, std::function<void()> refill);
    void Write(const BYTE* data, DWORD length);
    // Drops the blocks not yet handed to the device (a seek or a stop).
    void Discard();
    BOOL Stop();
    long Queued() const { return m_queued.load(); }
    // How many ms of the sound handed over are not heard yet: what waits here, what the
    // device holds ahead, less what has played of the block the device is on.
    DWORD UnheardMs();
    bool Started() const { return m_started.load(); }

private:
    void ThreadProc();

    std::unique_ptr<ISoundStream> m_stream;
    WAVEFORMATEX m_format;
    std::function<void()> m_refill;
    std::atomic<long> m_queued{0};
    std::atomic<bool> m_started{false};
    std::thread m_thread;
    std::mutex m_lock;  // guards m_blocks and m_quit
    std::condition_variable m_wake;
    std::deque<std::vector<short>> m_blocks;
    std::uint64_t m_waitingSamples = 0;  // queued here or being written
    std::uint32_t m_lastDone = 0;        // tick at which the last block went through
    DWORD m_lastBlockMs = 0;
    bool m_quit = false;
};
