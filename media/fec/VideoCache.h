#pragma once
// The adaptive playout cache between the FEC receiver and the decoder. Each frame is
// played at its sender timestamp plus the averaged network delay plus a base delay; the
// base delay grows while the queue runs dry and shrinks while frames pile up.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CVideoCache {
public:
    using FrameCallback = void (*)(void* context, const BYTE* frame, int length);

    static constexpr int kPooledBlockSize = 10240;
    static constexpr int kBlockHeader = 24;
    static constexpr int kPooledFrameMax = kPooledBlockSize - kBlockHeader;  // 10,216
    static constexpr int kMaxFrameSize = 786432;
    static constexpr DWORD kStartDelay = 40;
    static constexpr DWORD kMinDelay = 40;
    static constexpr DWORD kFirstWait = 30;
    static constexpr DWORD kMaxWait = 30;
    static constexpr DWORD kStatisticsPeriod = 10000;
    static constexpr int kWindow = 5;
    // Frames held at most (about ten seconds of video); the oldest give way.
    static constexpr int kMaxQueuedFrames = 300;
    // A frame whose delay lies further than this (or MaxVideoCache, if larger) from the
    // running average starts the average afresh from its own delay: a sender clock that
    // jumped, or one bogus timestamp, then never holds the queue behind it.
    static constexpr std::int32_t kResyncBound = 1000;

    // iniPath: the file holding [TKMeeting] MaxVideoCache (default 1000 ms).
    explicit CVideoCache(qv::IClock* clock = nullptr, std::string iniPath = "tkmeeting.ini");
    ~CVideoCache();
    CVideoCache(const CVideoCache&) = delete;
    CVideoCache& operator=(const CVideoCache&) = delete;

    // Resets the cache and starts the playout thread; the callback runs on that thread.
    BOOL Start(void* context, FrameCallback callback);
    // As Start, without the thread: the owner calls Tick itself.
    void Open(void* context, FrameCallback callback);
    void Put(DWORD timestamp, const BYTE* frame, int length);
    // Ends the thread and frees every queued frame.
    void Stop();

    // One playout step at the clock's time; returns the wait before the next (0..30 ms).
    DWORD Tick();

    DWORD BaseDelay();
    int MaxVideoCache() const { return m_maxVideoCache; }
    int QueueLength();
    // Playout time of the oldest queued frame; false when the queue is empty.
    bool FirstPlayoutTime(DWORD* playout);

private:
    struct Frame {
        std::unique_ptr<BYTE[]> data;
        int capacity = 0;
        int length = 0;
        DWORD timestamp = 0;
        DWORD playout = 0;
    };

    void Reset();
    std::int32_t Average(std::int32_t delay);
    // Empties the averaging window and takes delay as the average (lock held).
    void RestartAverage(std::int32_t delay);
    void ThreadProc();
    void FreeAll();

    qv::IClock* m_clock;
    std::string m_iniPath;
    void* m_context = nullptr;
    FrameCallback m_callback = nullptr;
    qv::CEvent m_stop{true, false};
    std::thread m_thread;

    std::mutex m_lock;
    int m_maxVideoCache = 1000;
    DWORD m_baseDelay = kStartDelay;
    std::int32_t m_window[kWindow] = {};
    int m_windowIndex = 0;
    std::int32_t m_average = 0;
    bool m_started = false;

    int m_minLength = 9999;
    int m_maxLength = 0;
    int m_lastFullness = 0;
    DWORD m_statisticsTime = 0;
    DWORD m_framesPlayed = 0;
    DWORD m_emptyTicks = 0;
    DWORD m_wait = kFirstWait;

    std::deque<std::unique_ptr<Frame>> m_queue;
    std::vector<std::unique_ptr<Frame>> m_pool;
};
