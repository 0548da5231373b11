#pragma once
// The receiver's FEC thread: takes every frame the FEC decoder completes and puts it into
// a playout cache, which hands it to the receiver's frame callback on its own thread.

#include <string>

#include "media/buffers/WorkThread.h"
#include "media/fec/FecDecoder.h"
#include "media/fec/VideoCache.h"
#include "platform/Clock.h"
#include "platform/Sync.h"

class CFecReceiveThread : public CWorkThread {
public:
    static constexpr DWORD kPollMs = 1;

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
    qv::CEvent m_stop{true, false};
};
