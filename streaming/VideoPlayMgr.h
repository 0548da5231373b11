#pragma once
// The picture output of the receiver. Paced by the pictures themselves, it decodes and
// draws one pushed picture per DecInternal ms; paced by the sound, pictures are pushed
// when the sound has got to them, and it decodes every picture pushed and draws the last
// at once. A queue that reaches VideoBufSize is halved, and a picture that breaks the
// key-frame chain is dropped until the next key frame.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "common/AvBuffer.h"
#include "platform/WinTypes.h"
#include "streaming/StreamSample.h"

class CDmoVideoDecoder;
class CQVVideoPlayer;

class CVideoPlayMgr {
public:
    CVideoPlayMgr() = default;
    ~CVideoPlayMgr() { Stop(); }
    CVideoPlayMgr(const CVideoPlayMgr&) = delete;
    CVideoPlayMgr& operator=(const CVideoPlayMgr&) = delete;

    BOOL Start(CDmoVideoDecoder* decoder, CQVVideoPlayer* player, bool soundPaced);
    void Stop();
    BOOL PushSample(const VideoSamplePtr& sample);
    // Pictures decoded and drawn, and pictures dropped for a broken chain or a failed decode.
    long Played() const { return m_played.load(); }
    long Skipped() const { return m_skipped.load(); }
    // The time stamp of the last picture drawn.
    DWORD LastPlayedTime() const { return m_lastTime.load(); }

private:
    void ThreadProc();
    BOOL PlayNext();

    std::thread m_thread;
    std::mutex m_lock;  // guards m_queue and m_stop
    std::condition_variable m_wake;
    std::deque<VideoSamplePtr> m_queue;
    bool m_stop = true;
    bool m_soundPaced = false;
    CDmoVideoDecoder* m_decoder = nullptr;
    CQVVideoPlayer* m_player = nullptr;
    CAvBuffer m_area;  // the decoder's scaler writes here and the player shows from here
    BYTE m_expectedKey = 0;
    BYTE m_lastSinceKey = 0;
    bool m_haveKey = false;
    std::atomic<long> m_played{0};
    std::atomic<long> m_skipped{0};
    std::atomic<DWORD> m_lastTime{0};
};
