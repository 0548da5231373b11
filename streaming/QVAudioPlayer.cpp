/*
 * Queues decoded 16-bit PCM as mono blocks and feeds them to a sound-backend playback stream from
 * a thread of its own. Open closes any earlier stream, opens the device at the format's rate and
 * starts the thread; Write mixes down and queues a block; the thread pops each block, writes it,
 * updates the timing that UnheardMs reads, and asks for a refill while fewer than two blocks
 * remain counted. Stop ends the thread and frees the stream, and Discard drops only the blocks
 * still waiting here.
 */
#include "streaming/QVAudioPlayer.h"

#include <algorithm>
#include <string>

#include "common/TraceLog.h"
#include "media/sound/SoundBackends.h"
#include "platform/Clock.h"
#include "platform/LittleEndian.h"

namespace {
// What a playback device holds ahead of what is heard (its two 20 ms blocks).
constexpr DWORD kDeviceLeadMs = kPlaybackBlocks * 20;
}  // namespace

BOOL CQVAudioPlayer::Open(int device, const WAVEFORMATEX& format, std::function<void()> refill)
{
    // Stopping first joins any earlier player thread before m_stream, m_format and m_refill are
    // replaced.
    Stop();
    if (format.wBitsPerSample != 16 || (format.nChannels != 1 && format.nChannels != 2) || format.nSamplesPerSec == 0)
        return FALSE;
    std::string error;
    m_stream = DefaultSoundBackend().OpenPlayback(device, static_cast<int>(format.nSamplesPerSec), error);
    if (!m_stream) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CQVAudioPlayer::Open() device=%d failed: %s\n", device, error.c_str());
        return FALSE;
    }
    m_format = format;
    m_refill = std::move(refill);
    m_quit = false;
    m_started = true;
    m_thread = std::thread([this] { ThreadProc(); });
    return TRUE;
}

void CQVAudioPlayer::Write(const BYTE* data, DWORD length)
{
    if (!m_started || data == nullptr)
        return;
    const int channels = m_format.nChannels;
    // For stereo, 3840 bytes give 3840 / 4 = 960 frames; any trailing partial frame is ignored.
    const std::size_t frames = length / (2u * static_cast<unsigned>(channels));
    std::vector<short> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += static_cast<std::int16_t>(qv::GetLe16(data + (i * channels + static_cast<std::size_t>(c)) * 2));
        // The channels are averaged in an int, so two samples of 30000 sum to 60000 without
        // overflow and come back as 30000.
        mono[i] = static_cast<short>(sum / channels);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_waitingSamples += mono.size();
        m_blocks.push_back(std::move(mono));
    }
    ++m_queued;
    m_wake.notify_one();
}

void CQVAudioPlayer::Discard()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The cleared blocks come off m_queued as well, so the refill threshold counts only what is
    // really left.
    m_queued -= static_cast<long>(m_blocks.size());
    m_waitingSamples = 0;
    m_blocks.clear();
}

void CQVAudioPlayer::ThreadProc()
{
    for (;;) {
        std::vector<short> block;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [&] { return m_quit || !m_blocks.empty(); });
            if (m_quit)
                return;
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        // The device write runs outside m_lock, so Write and UnheardMs are not held up while the
        // device blocks.
        if (!block.empty() && m_stream->Write(block.data(), static_cast<int>(block.size())) < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The min keeps the count from wrapping when Discard or Stop zeroed it while this
            // block was being written.
            m_waitingSamples -= std::min<std::uint64_t>(m_waitingSamples, block.size());
            m_lastDone = qv::GetTickCount();
            // For example, 960 samples at 48000 Hz make a 20 ms block.
            m_lastBlockMs = static_cast<DWORD>(block.size() * 1000 / m_format.nSamplesPerSec);
        }
        // The block is through: the receiver feeds the next ones while the device runs low.
        if (--m_queued < 2 && m_started && m_refill)
            m_refill();
    }
}

DWORD CQVAudioPlayer::UnheardMs()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_format.nSamplesPerSec == 0)
        return 0;
    const DWORD waiting = static_cast<DWORD>(m_waitingSamples * 1000 / m_format.nSamplesPerSec);
    // The device's own account of what it holds, where it gives one; otherwise its queue
    // taken as full, played on since the last block went through.
    const int device = m_stream ? m_stream->DelayMs() : -1;
    if (device >= 0)
        return waiting + static_cast<DWORD>(device);
    // With a 40 ms lead, 100 ms waiting, a 20 ms last block and 5 ms since it went through: 100 +
    // 40 - 5 = 135 ms; the min caps the played part at the block's length.
    const DWORD played = std::min<DWORD>(qv::GetTickCount() - m_lastDone, m_lastBlockMs);
    return waiting + kDeviceLeadMs - played;
}

BOOL CQVAudioPlayer::Stop()
{
    // Clearing m_started first makes Write ignore new data and keeps the thread from calling
    // refill.
    m_started = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
        m_blocks.clear();
        m_waitingSamples = 0;
    }
    m_wake.notify_all();
    // Aborting the stream lets a device write that is still blocking return, so the join below can
    // finish.
    if (m_stream)
        m_stream->Abort();
    if (m_thread.joinable())
        m_thread.join();
    {
        // The stream is released under m_lock because UnheardMs reads m_stream under the same
        // lock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stream.reset();
    }
    m_queued = 0;
    return TRUE;
}
