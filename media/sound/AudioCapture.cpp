/*
 * Captures 16-bit samples from a backend stream on a worker thread and hands them to the engine
 * block by block. StartCapture sizes a device block to last as long as the engine's block, builds
 * a resampler only when the two rates differ and opens the stream. Run then reads whole blocks
 * until stopped, and HandleBlock converts each into the single CAudioBuffer and passes its address
 * to the callback.
 */
#include "media/sound/AudioCapture.h"

#include <cstring>

#include "common/TraceLog.h"

CAudioCapture::CAudioCapture(ISoundBackend* backend, qv::IClock* clock, int deviceRate)
    : CSoundDeviceBase(backend, clock), m_fixedRate(deviceRate)
{}

CAudioCapture::~CAudioCapture()
{
    Stop();
    delete m_buffer;
}

void CAudioCapture::SetCallback(void* ctx, AudioBlockCallback fn)
{
    m_ctx = ctx;
    m_callback = fn;
}

bool CAudioCapture::StartCapture(int device, const WAVEFORMATEX* engineFormat, int blockBytes)
{
    if (engineFormat == nullptr || blockBytes <= 0) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT,
                        "<CAudioCapture::StartCapture>,param error,lpWfx = %d,nBuffSize = %d\r\n",
                        engineFormat != nullptr, blockBytes);
        return false;
    }
    // Any running capture is stopped first, so the thread never sees the converter or buffer being
    // replaced.
    Stop();
    m_engineFormat = *engineFormat;
    const int engineRate = static_cast<int>(m_engineFormat.nSamplesPerSec);
    const int deviceRate = m_fixedRate > 0 ? m_fixedRate : engineRate;
    const int engineSamples = blockBytes / 2;
    // A device block covers the same time as the engine block: 640 bytes at 16,000 Hz (320
    // samples) with a 48,000 Hz device gives 320 * 48000 / 16000 = 960 samples.
    m_deviceSamples = static_cast<int>(static_cast<long long>(engineSamples) * deviceRate / engineRate);
    m_converter.reset();
    if (engineRate != deviceRate)
        m_converter = std::make_unique<CResampler>(static_cast<double>(engineRate) / deviceRate, 1);
    delete m_buffer;
    m_buffer = new CAudioBuffer(static_cast<std::uint32_t>(blockBytes));
    m_counter = 0;

    std::string error;
    m_stream = m_backend->OpenCapture(device, deviceRate, error);
    if (!m_stream) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT,
                        "<CAudioCapture::StartCapture>,open failed,uiID = %d,nBufferSize = %d,%s\r\n", device,
                        blockBytes, error.c_str());
        return false;
    }
    StartThread(&CAudioCapture::Run);
    return true;
}

void CAudioCapture::Stop()
{
    WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "start CAudioCapture::Stop \r\n");
    StopThread();
    WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "Wait m_evWaitStop End\r\n");
    // The converter is dropped only after the thread has ended, since HandleBlock uses it; the
    // buffer lives until destruction.
    m_converter.reset();
    WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "End CAudioCapture::Stop\r\n");
}

void CAudioCapture::Run(CSoundDeviceBase* base)
{
    auto* self = static_cast<CAudioCapture*>(base);
    std::vector<short> block(static_cast<std::size_t>(self->m_deviceSamples));
    while (!self->Stopping()) {
        const int got = self->m_stream->Read(block.data(), self->m_deviceSamples);
        if (got < 0) {
            // A read that fails because Stop aborted the stream is not reported as a failure.
            if (!self->Stopping()) {
                const std::string text = self->m_stream->ErrorText();
                WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CAudioCapture::Run>,capture failed,%s\r\n", text.c_str());
                self->Fail(text);
            }
            return;
        }
        self->HandleBlock(block.data(), got);
    }
}

void CAudioCapture::HandleBlock(const short* samples, int count)
{
    // A short block is logged and dropped without using a sequence number.
    if (count != m_deviceSamples) {
        WriteTraceLevel(
            TRACE_LEVEL_IMPORTANT,
            "<CAudioCapture::HandleWaveHdr>,pHdr->dwBytesRecorded != m_nBufferSize,pHdr->dwBytesRecorded = %d\r\n",
            count * 2);
        return;
    }
    const int engineSamples = static_cast<int>(m_buffer->Capacity() / 2);
    if (m_converter) {
        // The converter must yield exactly one engine block; any other count drops the block.
        if (m_converter->do_resample(samples, static_cast<std::uint32_t>(count), m_buffer->Samples(), engineSamples) !=
            engineSamples) {
            WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CAudioCapture::HandleWaveHdr>,do_resample Error! \r\n");
            return;
        }
    } else {
        std::memcpy(m_buffer->data, samples, static_cast<std::size_t>(engineSamples) * 2);
    }
    m_buffer->size = static_cast<std::uint32_t>(engineSamples * 2);
    m_buffer->kind = 1;
    // Sequence numbers count delivered blocks from 0 since the last StartCapture.
    m_buffer->sequence = m_counter++;
    m_buffer->timeMs = m_clock->TickMs();
    m_buffer->level = -1;
    if (m_callback)
        m_callback(m_ctx, &m_buffer);
}
