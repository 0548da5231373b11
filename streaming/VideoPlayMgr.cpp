/*
 * Plays received video samples on their own thread. PushSample queues samples under m_lock, and
 * ThreadProc wakes every DecInternal ms, or at once on a push when sound-paced, to call PlayNext.
 * PlayNext takes the due samples, checks each against the key-frame chain, decodes those that
 * follow on and draws the last decoded picture. The decoder and player given to Start must stay
 * valid until Stop joins the thread.
 */
#include "streaming/VideoPlayMgr.h"

#include <chrono>

#include "common/TraceLog.h"
#include "streaming/DmoVideoDecoder.h"
#include "streaming/QVVideoPlayer.h"
#include "streaming/StreamSettings.h"

BOOL CVideoPlayMgr::Start(CDmoVideoDecoder* decoder, CQVVideoPlayer* player, bool soundPaced)
{
    if (decoder == nullptr || player == nullptr)
        return FALSE;
    // Stopping first joins any old thread before m_decoder and m_player change, so two threads
    // never run at once.
    Stop();
    m_decoder = decoder;
    m_player = player;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = false;
        m_soundPaced = soundPaced;
    }
    m_thread = std::thread([this] { ThreadProc(); });
    return TRUE;
}

void CVideoPlayMgr::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_decoder = nullptr;
    m_player = nullptr;
    m_expectedKey = 0;
    m_lastSinceKey = 0;
    m_haveKey = false;
}

BOOL CVideoPlayMgr::PushSample(const VideoSamplePtr& sample)
{
    std::size_t n;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(sample);
        n = m_queue.size();
    }
    // Only sound-paced play is woken for each sample; otherwise the next tick picks it up.
    if (m_soundPaced)
        m_wake.notify_all();
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "Video Player buffer =%zu \n", n);
    return TRUE;
}

void CVideoPlayMgr::ThreadProc()
{
    // A periodic tick: each one plays the next picture.
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::milliseconds(StreamConfig().DecInternal);
    for (;;) {
        next += period;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // Returns at the tick, on stop, or when paced with a sample waiting; anything but stop
            // falls through to PlayNext.
            if (m_wake.wait_until(lock, next, [&] { return m_stop || (m_soundPaced && !m_queue.empty()); }) && m_stop) {
                WriteTraceLevel(TRACE_LEVEL_DETAIL, "CVideoPlayMgr::ThreadProc() Exit \n");
                return;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        // With a 66 ms period, a 300 ms stall exceeds 264 ms, so the schedule restarts from now.
        if (now - next > period * 4)
            next = now;  // a stalled machine does not make up for lost ticks all at once
        PlayNext();
    }
}

BOOL CVideoPlayMgr::PlayNext()
{
    std::deque<VideoSamplePtr> due;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const std::size_t n = m_queue.size();
        // At VideoBufSize or more queued, the oldest half goes, at least one; 30 queued against 25
        // drops 15.
        if (n >= StreamConfig().VideoBufSize) {
            m_queue.erase(m_queue.begin(),
                          m_queue.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, n / 2)));
            WriteTraceLevel(TRACE_LEVEL_INFO,
                            "Clear Half Video Player Buffer "
                            "============================================================================\n");
        }
        // Paced play takes every queued sample; otherwise each tick takes one.
        if (m_soundPaced) {
            due.swap(m_queue);
        } else if (!m_queue.empty()) {
            due.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
    }
    // Every picture that came due is decoded (the later ones need the earlier), and the
    // last is drawn: pictures do not fall behind a sender faster than the tick.
    bool decoded = false;
    DWORD time = 0;
    for (VideoSamplePtr& sample : due) {
        const qvstream::VideoHead h = sample->head;
        if (h.key) {
            m_expectedKey = h.keyCount;
            m_lastSinceKey = 0;
            m_haveKey = true;
        } else if (!m_haveKey || h.keyCount != m_expectedKey || h.sinceKey != static_cast<BYTE>(m_lastSinceKey + 1)) {
            WriteTraceLevel(TRACE_LEVEL_DETAIL, "Skip Frame and CurKey=%d, CurFrm=%d, RecKey=%d, RecFrm=%d \n",
                            m_expectedKey, m_lastSinceKey, h.keyCount, h.sinceKey);
            ++m_skipped;
            continue;
        } else {
            m_lastSinceKey = h.sinceKey;
        }
        if (!m_decoder->Decode(sample->data, sample->length, &m_area)) {
            WriteTraceLevel(TRACE_LEVEL_INFO, "Video Decoder Failed Sample nkeySeq=%d, Seq=%d, mediaID=%d\n",
                            h.keyCount, h.sinceKey, h.version);
            m_haveKey = false;  // the chain is broken until the next key frame
            ++m_skipped;
            continue;
        }
        decoded = true;
        time = h.timeMs;
    }
    due.clear();
    if (!decoded)
        return FALSE;
    m_lastTime = time;
    m_player->Draw(m_area.Data(), m_area.Stride());
    ++m_played;
    return TRUE;
}
