/*
 * Open ends any earlier recording, copies the parameters, opens the requested encoders and the
 * writer, fixes the time origin and starts the writer thread. PutSample copies each sample behind
 * a one-byte type tag into a free pool buffer and queues it. The thread takes each busy buffer,
 * stamps it against the origin (pictures earlier by the lead), encodes and writes it, returns the
 * buffer and counts it for WaitSamplesTaken. Close joins the thread, drains what is still queued
 * on the calling thread, then flushes the encoders and finishes the file.
 */
#include "recorder/LiveRecorder.h"

#include <chrono>
#include <cstring>

#include "common/TraceLog.h"
#include "platform/Clock.h"

HRESULT CLiveRecorder::Open(const ST_WMV_RECORD_PARAM* param)
{
    // Close runs first, so a second Open finishes the earlier file and joins its thread before the
    // members are reused.
    Close();
    if (param == nullptr)
        return E_POINTER;
    if (!param->bRecordAudio && !param->bRecordVideo)
        return E_INVALIDARG;
    m_param = *param;
    // Terminating the copied path keeps the writer from reading past the array.
    m_param.szPath[kWmvPathChars - 1] = '\0';
    HRESULT hr = OpenEncodersAndWriter();
    if (Failed(hr)) {
        Close();
        return hr;
    }
    // Example: opening at tick 10000 gives origin 8200. Sound arriving at tick 10000 is stamped
    // 1800 ms, and a picture arriving at tick 10000 is stamped 10000 - 1800 - 8200 = 0 ms.
    m_originTick = qv::GetTickCount() - kVideoLeadMs;
    m_stop = false;
    m_pool.ResetStop();
    if (!m_thread.joinable())
        m_thread = std::thread([this] { ThreadProc(); });
    return S_OK;
}

HRESULT CLiveRecorder::OpenEncodersAndWriter()
{
    if (m_param.bRecordAudio) {
        const HRESULT hr = m_encoder.OpenAudio(m_param);
        if (Failed(hr))
            return hr;
    }
    if (m_param.bRecordVideo) {
        const HRESULT hr = m_encoder.OpenVideo(m_param);
        if (Failed(hr))
            return hr;
    }
    return m_writer.Start(m_param.szPath, m_encoder.AudioContext(), m_encoder.VideoContext());
}

int CLiveRecorder::PutSample(DWORD type, const void* data, DWORD length)
{
    if (data == nullptr && length != 0)
        return 1;
    CPoolBuffer* buffer = m_pool.GetFreeBuffer(0);
    if (buffer == nullptr) {
        WriteTraceLevel(TRACE_LEVEL_DETAIL, "Get Buffer is null \n");
        return 1;
    }
    // One extra byte holds the type. The UINT32_MAX check stops length + 1 from wrapping to 0.
    BYTE* out = length < UINT32_MAX ? buffer->GetWriteBuffer(length + 1) : nullptr;
    if (out == nullptr) {
        // On failure the buffer goes back to the free list, so the pool of two buffers does not
        // shrink.
        m_pool.AddFreeBuffer(buffer);
        return 1;
    }
    out[0] = static_cast<BYTE>(type);
    if (length != 0)
        std::memcpy(out + 1, data, length);
    buffer->SetLength(length + 1);
    m_pool.AddBusyBuffer(buffer);
    return 1;
}

void CLiveRecorder::ThreadProc()
{
    while (CPoolBuffer* buffer = m_pool.GetBusyBuffer(qv::kInfinite))
        TakeSample(buffer);
}

void CLiveRecorder::TakeSample(CPoolBuffer* buffer)
{
    const BYTE* data = buffer->Data();
    const DWORD type = data[0];
    std::uint32_t tick = qv::GetTickCount();
    // The stamp uses the tick when the thread takes the sample, not when PutSample queued it.
    if (type != WMV_SAMPLE_AUDIO)
        tick -= kVideoLeadMs;
    const std::int64_t timeMs = qv::TickDiff(tick, m_originTick);
    WriteSample(type, timeMs, data + 1, buffer->Length() - 1);
    m_pool.AddFreeBuffer(buffer);
    {
        std::lock_guard lock(m_takenLock);
        ++m_taken;
    }
    m_takenCv.notify_all();
}

bool CLiveRecorder::WaitSamplesTaken(std::uint64_t count, int timeoutMs)
{
    std::unique_lock lock(m_takenLock);
    return m_takenCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_taken >= count; });
}

HRESULT CLiveRecorder::WriteSample(DWORD type, std::int64_t timeMs, const BYTE* data, DWORD length)
{
    if (m_stop)
        return 0;
    if (type == WMV_SAMPLE_AUDIO) {
        if (!m_encoder.AudioOpen())
            return E_UNEXPECTED;
        return m_encoder.EncodeAudio(data, length, timeMs, [this](AVPacket* p) { m_writer.WriteAudio(p); });
    }
    if (type == WMV_SAMPLE_VIDEO) {
        if (!m_encoder.VideoOpen())
            return E_UNEXPECTED;
        return m_encoder.EncodeVideo(data, length, timeMs, [this](AVPacket* p) { m_writer.WriteVideo(p); });
    }
    // An unknown type is neither encoded nor written.
    return 1;
}

HRESULT CLiveRecorder::Close()
{
    m_pool.SetStop();
    if (m_thread.joinable())
        m_thread.join();
    // Samples handed over before the close still belong to the recording: on a loaded
    // machine the thread may not have reached them, and a short recording would lose
    // every picture.
    m_pool.ResetStop();
    while (CPoolBuffer* buffer = m_pool.GetBusyBuffer(0))
        TakeSample(buffer);
    // m_stop is set only after draining, so the drained samples are still written; samples that
    // arrive later are ignored.
    m_stop = true;
    m_pool.SetStop();
    // The flush runs only if the writer started, so a failed Open does not flush into a file that
    // was never opened.
    if (m_writer.IsWriting())
        m_encoder.Flush([this](AVPacket* p) { m_writer.WriteAudio(p); },
                        [this](AVPacket* p) { m_writer.WriteVideo(p); });
    m_writer.Stop();
    m_encoder.Close();
    return S_OK;
}
