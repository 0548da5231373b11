#pragma once
// One recording: a queue of two sample buffers filled by the caller's capture threads,
// and one writer thread that stamps, encodes and writes each sample into the file.
//
// Open and Close run on the owner's thread; PutSample on any thread, never waiting (a
// sample that finds no free buffer is dropped). Everything else runs on the writer thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "recorder/LiveRecResult.h"
#include "streaming/QBufPool.h"
#include "recorder/QVLiveRec.h"
#include "recorder/RecordEncoder.h"
#include "recorder/WMWriterHelper.h"

class CLiveRecorder {
public:
    static constexpr int kPoolBuffers = 2;
    static constexpr DWORD kPoolBufferBytes = 1440000;
    // Pictures are stamped this much earlier than sound arriving at the same moment.
    static constexpr std::uint32_t kVideoLeadMs = 1800;

    CLiveRecorder() = default;
    ~CLiveRecorder() { Close(); }
    CLiveRecorder(const CLiveRecorder&) = delete;
    CLiveRecorder& operator=(const CLiveRecorder&) = delete;

    HRESULT Open(const ST_WMV_RECORD_PARAM* param);
    // Queues a copy of the sample; always 1.
    int PutSample(DWORD type, const void* data, DWORD length);
    // Stops the writer (samples still queued are dropped) and finishes the file.
    HRESULT Close();

    // Samples the writer thread has taken from the queue so far (for tests: a caller that
    // waits for this before its next sample loses nothing).
    std::uint64_t SamplesTaken() const { return m_taken.load(); }
    bool WaitSamplesTaken(std::uint64_t count, int timeoutMs);

private:
    HRESULT OpenEncodersAndWriter();
    void ThreadProc();
    void TakeSample(CPoolBuffer* buffer);
    HRESULT WriteSample(DWORD type, std::int64_t timeMs, const BYTE* data, DWORD length);

    ST_WMV_RECORD_PARAM m_param{};
    CQBufPool m_pool{kPoolBuffers, kPoolBufferBytes};
    CRecordEncoder m_encoder;
    CWMWriterHelper m_writer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::uint32_t m_originTick = 0;  // file time 0: the opening tick less the picture lead

    std::mutex m_takenLock;  // guards nothing but the wait on m_taken
    std::condition_variable m_takenCv;
    std::atomic<std::uint64_t> m_taken{0};
};
