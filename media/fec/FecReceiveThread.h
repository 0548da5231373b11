#pragma once
// The receiver's FEC thread: takes every frame the FEC decoder completes and puts it into
// a playout cache, which hands it to the receiver's frame callback on its own thread.
// It sleeps until the decoder has taken a packet that gave out blocks (rather than
// polling every millisecond: sixteen receivers would wake 16,000 times a second).

#include <atomic>
#include <string>

#include "media/buffers/WorkThread.h"
#include "media/fec/FecDecoder.h"
#include "media/fec/VideoCache.h"
#include "platform/Clock.h"
#include "platform/Sync.h"

class CFecReceiveThread : public CWorkThread {
public:
    // The longest sleep without a frame. Only a safety net: a completed frame and Stop
    // both wake the thread, and each wake-up costs (frames come every 33-66 ms).
    static constexpr DWORD kIdleWaitMs = 1000;

    CFecReceiveThread(CFecDecoder* decoder, void* context, CVideoCache::FrameCallback callback,
                      qv::IClock* clock = nullptr, std::string iniPath = "tkmeeting.ini");
    ~CFecReceiveThread() override;

    // Starts the thread (and with it the cache).
    BOOL Start() override;
    // Ends the thread and the cache; frames still queued are dropped.
    void Stop();

    int Run() override;

private:
    CFecDecoder* m_decoder;
    void* m_context;
    CVideoCache::FrameCallback m_callback;
    CVideoCache m_cache;
    std::atomic<bool> m_stop{false};
};
