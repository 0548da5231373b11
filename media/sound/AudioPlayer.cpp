/*
 * Plays engine audio on a sound-system device from a playback thread. Start copies the engine
 * format, sizes a device block, builds a pair of resamplers when the rates differ, opens the
 * stream and starts Run. Run keeps a small ring of device blocks queued. After the silent priming
 * blocks, Refill hands each block just written to the callback as echo reference in the engine
 * format and converts the block it returns back to the device rate. Stop tears all this down.
 */
#include "media/sound/AudioPlayer.h"

#include <algorithm>
#include <cstring>

#include "common/TraceLog.h"

CAudioPlayer::CAudioPlayer(ISoundBackend* backend, qv::IClock* clock, int deviceRate)
    : CSoundDeviceBase(backend, clock), m_fixedRate(deviceRate)
{}

CAudioPlayer::~CAudioPlayer()
{
    Stop();
}

void CAudioPlayer::SetCallback(AudioBlockCallback fn, void* ctx)
{
    // Set right after Start, while the thread already runs.
    m_ctx.store(ctx);
    // The context is stored first. Refill loads the function before the context, so a thread that
    // sees the new function also sees its context.
    m_callback.store(fn);
}

void CAudioPlayer::GetFormat(WAVEFORMATEX* out)
{
    if (out)
        *out = m_engineFormat;
}

bool CAudioPlayer::Start(int device, const WAVEFORMATEX* engineFormat, int blockBytes)
{
    if (engineFormat == nullptr || blockBytes <= 0)
        return false;
    // Frees any buffer and resamplers left from an earlier Start.
    Stop();
    m_engineFormat = *engineFormat;
    const int engineRate = static_cast<int>(m_engineFormat.nSamplesPerSec);
    const int deviceRate = m_fixedRate > 0 ? m_fixedRate : engineRate;
    // Engine samples per block (16-bit, so bytes / 2) scaled by device rate over engine rate, in
    // 64 bits. For example, 640 bytes at 16000 Hz is 320 samples, and 320 * 48000 / 16000 = 960
    // device samples.
    m_deviceSamples = static_cast<int>(static_cast<long long>(blockBytes / 2) * deviceRate / engineRate);
    m_buffer = new CAudioBuffer(static_cast<std::uint32_t>(blockBytes));
    m_counter = 0;
    m_underflows = 0;
    if (engineRate != deviceRate) {
        m_upsampler = std::make_unique<CResampler>(static_cast<double>(deviceRate) / engineRate, 1);
        m_downsampler = std::make_unique<CResampler>(static_cast<double>(engineRate) / deviceRate, 1);
    }

    std::string error;
    m_stream = m_backend->OpenPlayback(device, deviceRate, error);
    if (!m_stream) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CAudioPlayer::Start>,open failed,DeviceID = %d,BlockSize = %d,%s\r\n",
                        device, blockBytes, error.c_str());
        delete m_buffer;
        m_buffer = nullptr;
        return false;
    }
    StartThread(&CAudioPlayer::Run);
    return true;
}

void CAudioPlayer::Stop()
{
    WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "start CAudioPlayer::Stop\r\n");
    StopThread();
    WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "Wait m_evWaitStop End\r\n");
    // Freed only after StopThread, because Refill on the playback thread works on the buffer and
    // the resamplers.
    delete m_buffer;
    m_buffer = nullptr;
    m_upsampler.reset();
    m_downsampler.reset();
    WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "End CAudioPlayer::Stop\r\n");
}

void CAudioPlayer::Run(CSoundDeviceBase* base)
{
    auto* self = static_cast<CAudioPlayer*>(base);
    ISoundStream& stream = *self->m_stream;
    const auto n = static_cast<std::size_t>(self->m_deviceSamples);
    // A stream that waits for room is refilled with one block less in it: the mix is
    // made when a whole block has room, not when the stream is full.
    const std::size_t queued = stream.WaitsForRoom() ? kQueuedBlocks - 1 : kQueuedBlocks;
    std::vector<std::vector<short>> queue(queued, std::vector<short>(n, 0));
    std::size_t head = 0;
    bool primed = false;  // the first blocks are the silence that starts playback
    while (!self->Stopping()) {
        if (primed && stream.WaitForRoom(self->m_deviceSamples) < 0)
            break;
        if (primed)
            self->Refill(queue[head]);
        if (stream.Write(queue[head].data(), self->m_deviceSamples) < 0)
            break;
        // The backend's count is cumulative, so only a change is logged and published through
        // Underflows().
        const int dry = stream.Underflows();
        if (dry != self->m_underflows.load()) {
            self->m_underflows = dry;
            WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CAudioPlayer::Run>,playback ran dry,%d times so far\r\n", dry);
        }
        head = (head + 1) % queue.size();
        // primed turns true once head wraps to 0. With kQueuedBlocks 2 that is after one silent
        // block on a stream that waits for room, two otherwise; from then on each write is
        // preceded by a Refill of that same block.
        primed = primed || head == 0;
    }
    // The loop ended without Stopping because a Write or WaitForRoom failed, so the stream's error
    // is logged and passed to Fail.
    if (!self->Stopping()) {
        const std::string text = stream.ErrorText();
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CAudioPlayer::Run>,playback failed,%s\r\n", text.c_str());
        self->Fail(text);
    }
}

void CAudioPlayer::Refill(std::vector<short>& block)
{
    AudioBlockCallback callback = m_callback.load();
    if (callback == nullptr) {
        std::fill(block.begin(), block.end(), 0);
        return;
    }
    const int engineSamples = static_cast<int>(m_buffer->Capacity() / 2);
    const auto deviceSamples = static_cast<std::uint32_t>(block.size());
    // The block still holds the samples just written. A conversion that does not fill the engine
    // block leaves silence and skips the callback.
    if (m_downsampler) {
        if (m_downsampler->do_resample(block.data(), deviceSamples, m_buffer->Samples(), engineSamples) !=
            engineSamples) {
            WriteTraceLevel(TRACE_LEVEL_IMPORTANT,
                            "<CAudioPlayer::ProcessWaveOut>,m_downsampler->do_resample Error! \r\n");
            std::fill(block.begin(), block.end(), 0);
            return;
        }
    } else {
        std::memcpy(m_buffer->data, block.data(), static_cast<std::size_t>(engineSamples) * 2);
    }
    m_buffer->size = static_cast<std::uint32_t>(engineSamples * 2);
    m_buffer->kind = 0;
    m_buffer->sequence = m_counter++;
    m_buffer->timeMs = m_clock->TickMs();
    m_buffer->level = -1;
    // The callback gets the buffer's address and may swap in another buffer, so m_buffer is read
    // again afterwards.
    callback(m_ctx.load(), &m_buffer);
    // Clamped to capacity, so a size set too large cannot read past the buffer.
    const int returned = static_cast<int>(std::min(m_buffer->size, m_buffer->Capacity()) / 2);
    if (m_upsampler) {
        // Only a full engine block is upsampled. A short one, or a conversion that fills less than
        // the device block, plays as silence.
        if (returned != engineSamples ||
            m_upsampler->do_resample(m_buffer->Samples(), static_cast<std::uint32_t>(engineSamples), block.data(),
                                     static_cast<int>(deviceSamples)) != static_cast<int>(deviceSamples)) {
            WriteTraceLevel(TRACE_LEVEL_IMPORTANT,
                            "<CAudioPlayer::ProcessWaveOut>,m_upsampler->do_resample Error! \r\n");
            std::fill(block.begin(), block.end(), 0);
        }
    } else {
        // Zeroing first pads a short reply: 200 samples returned into a 320-sample block leave the
        // last 120 silent.
        std::fill(block.begin(), block.end(), 0);
        std::memcpy(block.data(), m_buffer->data, static_cast<std::size_t>(std::min<int>(returned, block.size())) * 2);
    }
}
