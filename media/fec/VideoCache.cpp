/*
 * Queues received frames with a playout time and plays them in order on its own thread, which
 * calls Tick and then sleeps for the wait Tick returns. Put and Tick share the queue, the delay
 * average and the base delay under m_lock, and the frame callback runs outside that lock. Frame
 * buffers of the pooled capacity go back to m_pool after playing and are reused by Put. Every 10
 * seconds Tick may shrink the base delay, and each empty tick after the first frame grows it.
 */
#include "media/fec/VideoCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/IniFile.h"
#include "platform/ThreadName.h"

CVideoCache::CVideoCache(qv::IClock* clock, std::string iniPath)
    : m_clock(clock ? clock : &qv::DefaultClock()), m_iniPath(std::move(iniPath))
{}

CVideoCache::~CVideoCache()
{
    Stop();
}

void CVideoCache::Reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_minLength = 9999;
    m_maxLength = 0;
    m_lastFullness = 0;
    m_framesPlayed = 0;
    m_emptyTicks = 0;
    m_statisticsTime = m_clock->TickMs();
    std::fill(std::begin(m_window), std::end(m_window), 0);
    m_windowIndex = 0;
    m_average = 0;
    m_started = false;
    // MaxVideoCache is read again on every Open or Start.
    m_maxVideoCache = qv::IniFile::GetInt("TKMeeting", "MaxVideoCache", 1000, m_iniPath);
    m_baseDelay = kStartDelay;
    m_wait = kFirstWait;
}

void CVideoCache::Open(void* context, FrameCallback callback)
{
    m_context = context;
    m_callback = callback;
    Reset();
}

BOOL CVideoCache::Start(void* context, FrameCallback callback)
{
    // Stopping first joins any running thread and frees its frames before the state is reset.
    Stop();
    Open(context, callback);
    // Stop leaves the event set, so it is cleared before the thread starts, or the loop would end
    // at once.
    m_stop.Reset();
    try {
        m_thread = std::thread(&CVideoCache::ThreadProc, this);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

void CVideoCache::Stop()
{
    m_stop.Set();
    if (m_thread.joinable())
        m_thread.join();
    FreeAll();
}

void CVideoCache::FreeAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.clear();
    m_pool.clear();
}

void CVideoCache::ThreadProc()
{
    qv::SetCurrentThreadName("VideoCache");
    DWORD wait = kFirstWait;
    while (!m_stop.Wait(wait))
        wait = Tick();
}

void CVideoCache::RestartAverage(std::int32_t delay)
{
    std::fill(std::begin(m_window), std::end(m_window), 0);
    m_windowIndex = 0;
    m_average = delay;
}

// Mean of the non-zero delays of the last five, renewed every fifth sample. Delays are
// signed: a sender clock ahead of ours gives negative ones.
std::int32_t CVideoCache::Average(std::int32_t delay)
{
    m_window[m_windowIndex++] = delay;
    // m_average is renewed only on every fifth sample; in between, the last value is returned.
    // After a restart to 50, the samples 50, 60, 40, 55 and 45 give 250 / 5 = 50 on the fifth.
    const bool renew = m_windowIndex >= kWindow;
    if (renew)
        m_windowIndex = 0;
    std::int64_t sum = 0;
    int count = 0;
    for (std::int32_t sample : m_window) {
        if (sample != 0) {
            sum += sample;
            ++count;
        }
    }
    // A zero delay counts as no sample, and an all-zero window gives 0 rather than m_average.
    if (count == 0)
        return 0;
    if (renew)
        m_average = static_cast<std::int32_t>(sum / count);
    return m_average;
}

void CVideoCache::Put(DWORD timestamp, const BYTE* frame, int length)
{
    if (!frame || length <= 0 || length > kMaxFrameSize)
        return;
    const DWORD arrival = m_clock->TickMs();
    // The buffer is found and filled outside the lock, so copying a large frame does not hold up
    // Tick.
    std::unique_ptr<Frame> block;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (length <= kPooledFrameMax && !m_pool.empty()) {
            block = std::move(m_pool.back());
            m_pool.pop_back();
        }
    }
    if (!block) {
        block = std::make_unique<Frame>();
        // Small frames get the pooled capacity so they can go back to the pool. Larger ones get
        // exactly their length and are freed once played.
        block->capacity = length <= kPooledFrameMax ? kPooledFrameMax : length;
        block->data.reset(new BYTE[block->capacity]);
    }
    std::memcpy(block->data.get(), frame, length);
    block->length = length;
    block->timestamp = timestamp;

    const std::int32_t delay = qv::TickDiff(arrival, timestamp);
    std::lock_guard<std::mutex> lock(m_lock);
    // A first frame or a zero timestamp also resets the base delay. Example of a resync: with
    // MaxVideoCache 1000, average 50 and delay 1200, the gap of 1150 is above 1000, so the average
    // restarts.
    if (timestamp == 0 || !m_started) {
        m_started = true;
        m_baseDelay = kStartDelay;
        RestartAverage(delay);
    } else if (std::abs(static_cast<std::int64_t>(delay) - m_average) >
               std::max<std::int64_t>(kResyncBound, m_maxVideoCache)) {
        // The base delay the cache has learnt stays; only the sender's offset is new.
        RestartAverage(delay);
    }
    const std::int32_t average = Average(delay);
    // A negative average cast to DWORD wraps and so subtracts: timestamp 1000, base 40 and average
    // -20 give a playout time of 1020.
    block->playout = timestamp + m_baseDelay + static_cast<DWORD>(average);
    m_queue.push_back(std::move(block));
    // Timestamps come from the sender: one far ahead must not hold up the queue for ever.
    while (static_cast<int>(m_queue.size()) > kMaxQueuedFrames)
        m_queue.pop_front();
}

DWORD CVideoCache::Tick()
{
    std::unique_ptr<Frame> played;
    DWORD wait;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const DWORD now = m_clock->TickMs();
        const int length = static_cast<int>(m_queue.size());
        m_minLength = std::min(m_minLength, length);
        m_maxLength = std::max(m_maxLength, length);

        if (now - m_statisticsTime >= kStatisticsPeriod) {
            // Example: with base 200 and a period whose shortest queue was 6, current length 8 and
            // longest 12, fullness is 13 and 13 / 12 > 0.618. If the last period was also above 4,
            // the base drops to 123, never below 40.
            const int fullness = m_minLength + length - 1;
            if (fullness > 4 && m_lastFullness > 4 && m_maxLength > 0 &&
                static_cast<double>(fullness) / m_maxLength > 0.618) {
                m_baseDelay = std::max<DWORD>(kMinDelay, static_cast<DWORD>(m_baseDelay * 0.618));
            }
            m_lastFullness = fullness;
            m_minLength = 9999;
            m_maxLength = 0;
            m_framesPlayed = 0;
            m_emptyTicks = 0;
            m_statisticsTime = now;
        }

        if (m_queue.empty()) {
            ++m_emptyTicks;
            // Each empty tick adds 5 ms, capped at MaxVideoCache, and a negative setting counts as
            // 0.
            if (m_started)
                m_baseDelay = std::min<DWORD>(m_baseDelay + 5, static_cast<DWORD>(std::max(m_maxVideoCache, 0)));
            return std::min(m_wait, kMaxWait);
        }
        const std::int32_t ahead = qv::TickDiff(m_queue.front()->playout, now);
        if (ahead > 3) {
            m_wait = static_cast<DWORD>(std::min<std::int32_t>(ahead, kMaxWait));
            return m_wait;
        }
        played = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_framesPlayed;
        const std::int32_t next = m_queue.empty() ? kMaxWait : qv::TickDiff(m_queue.front()->playout, now);
        // The wait runs to the next frame's playout, clamped to 0..30 ms, or is 30 ms when the
        // queue is empty.
        m_wait = static_cast<DWORD>(std::clamp<std::int32_t>(next, 0, kMaxWait));
        wait = m_wait;
    }
    // The callback runs without the lock, so Put can go on while it works.
    if (m_callback)
        m_callback(m_context, played->data.get(), played->length);
    if (played->capacity == kPooledFrameMax) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pool.push_back(std::move(played));
    }
    return wait;
}

DWORD CVideoCache::BaseDelay()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_baseDelay;
}

int CVideoCache::QueueLength()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_queue.size());
}

bool CVideoCache::FirstPlayoutTime(DWORD* playout)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_queue.empty())
        return false;
    *playout = m_queue.front()->playout;
    return true;
}
