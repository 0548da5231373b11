/*
 * Implements what the streaming tests watch a receiver through: a polling wait, an event log, a
 * window that records when each picture was drawn and which clip frame it showed, and a playback
 * device that keeps real time and notes when each beep starts. Pictures reach
 * TestWindow::PresentPicture, which reads the frame number with ReadFrameNumber. Sound written to
 * a stream opened by BeepListener::OpenPlayback is timed by BeepStream::Write and logged in the
 * listener's list for that stream. SyncErrors then compares one stream's beeps with the pictures.
 * Receiver threads write while the test reads, so every accessor takes the lock and returns a
 * copy.
 */
#include "streaming/tests/StreamTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "streaming/tests/TestClip.h"

bool WaitUntil(const std::function<bool()>& condition, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is checked before the deadline, so one that already holds returns true even
    // when ms is 0; it is polled every 5 ms, so a wait can run up to one poll past the deadline.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void StreamEvents::OnNetEvent(int event, int)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.push_back(event);
}

int StreamEvents::Count(int event)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(std::count(m_events.begin(), m_events.end(), event));
}

void TestWindow::PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG, LONG, LONG, LONG)
{
    // Reads only the picture buffer, so it runs before the lock is taken.
    const int frame = ReadFrameNumber(rgb32, width, height, stride);
    std::lock_guard<std::mutex> lock(m_lock);
    m_shown.push_back({qv::GetTickCount(), frame, width, height});
}

void TestWindow::OnStreamTracks(BOOL hasVideo, BOOL hasAudio)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_tracks.push_back({hasVideo, hasAudio});
}

void TestWindow::OnMediaEnd()
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_ends;
}

int TestWindow::Ends()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ends;
}

std::vector<TestWindow::Shown> TestWindow::Pictures()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_shown;
}

std::vector<TestWindow::Tracks> TestWindow::TrackReports()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tracks;
}

std::size_t TestWindow::Count()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_shown.size();
}

int TestWindow::LastFrame()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Gives -1 when nothing has been drawn, the same value as a picture whose number could not be
    // read.
    return m_shown.empty() ? -1 : m_shown.back().frame;
}

// A playback device that plays in real time: what is written is heard from where the
// device has got (or now, when it ran dry), and Write returns once no more than 40 ms
// wait unheard.
class BeepStream : public ISoundStream {
public:
    // index is this stream's slot in the owner's m_beeps; it is a position rather than a
    // reference, so it stays valid when later streams are added.
    BeepStream(BeepListener& owner, std::size_t index, int rate) : m_owner(owner), m_index(index), m_rate(rate) {}
    int Read(short*, int) override { return -1; }
    int Write(const short* samples, int count) override
    {
        using Clock = std::chrono::steady_clock;
        const auto now = Clock::now();
        // m_cursor is when the samples written so far finish playing. If that time has passed (the
        // first write, or the device ran dry), new samples play from now.
        if (m_cursor < now)
            m_cursor = now;
        // Puts the cursor on the GetTickCount clock. With the tick at 1000 and the cursor 30 ms
        // ahead, startTick is 1030.
        const std::uint32_t startTick =
            qv::GetTickCount() +
            static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(m_cursor - now).count());
        {
            std::lock_guard<std::mutex> lock(m_owner.m_lock);
            for (int i = 0; i < count; ++i) {
                if (std::abs(samples[i]) > 8000) {
                    // A loud sample counts as a beep only after at least half a second of quiet
                    // samples, which is 24000 at 48000 Hz. Its tick is startTick plus i*1000/rate,
                    // so sample 480 at 48000 Hz is 10 ms later.
                    if (m_quiet >= m_rate / 2)
                        m_owner.m_beeps[m_index].push_back(startTick + static_cast<std::uint32_t>(i * 1000LL / m_rate));
                    m_quiet = 0;
                } else {
                    ++m_quiet;
                }
            }
            m_owner.m_samples += count;
        }
        // Moves the cursor on by the play time of this block: 4800 samples at 48000 Hz add 100000
        // µs.
        m_cursor += std::chrono::microseconds(count * 1000000LL / m_rate);
        std::unique_lock<std::mutex> lock(m_waitLock);
        // Blocks until 40 ms before the cursor, so at most 40 ms of sound waits unheard. Abort
        // wakes the wait early and Write then returns -1.
        m_wake.wait_until(lock, m_cursor - std::chrono::milliseconds(40), [&] { return m_aborted; });
        return m_aborted ? -1 : count;
    }
    void Abort() override
    {
        {
            std::lock_guard<std::mutex> lock(m_waitLock);
            m_aborted = true;
        }
        m_wake.notify_all();
    }
    std::string ErrorText() override { return "aborted"; }

private:
    BeepListener& m_owner;
    std::size_t m_index;
    int m_rate;
    // Starts far above any rate/2, so the first loud sample is always a beep.
    int m_quiet = 1 << 30;
    std::chrono::steady_clock::time_point m_cursor{};
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    bool m_aborted = false;
};

std::unique_ptr<ISoundStream> BeepListener::OpenPlayback(int, int rate, std::string&)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Each opened stream gets a new beep list, so Beeps() has one list per stream in the order
    // they opened.
    m_beeps.emplace_back();
    return std::make_unique<BeepStream>(*this, m_beeps.size() - 1, rate);
}

std::vector<std::vector<std::uint32_t>> BeepListener::Beeps()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_beeps;
}

long BeepListener::SamplesHeard()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_samples;
}

std::vector<int> SyncErrors(const std::vector<std::uint32_t>& beeps, const std::vector<TestWindow::Shown>& pictures,
                            int fps)
{
    std::vector<int> errors;
    for (std::uint32_t beep : beeps) {
        // Where the pictures shown within a second of the beep put media time 0 on the clock.
        std::vector<double> offsets;
        for (const auto& p : pictures)
            if (p.frame >= 0 && std::abs(qv::TickDiff(p.tick, beep)) < 1000)
                offsets.push_back(static_cast<double>(p.tick) - p.frame * 1000.0 / fps);
        // A beep with fewer than five pictures around it has no error entry.
        if (offsets.size() < 5)
            continue;
        std::sort(offsets.begin(), offsets.end());
        // The median: pictures are drawn on the first tick after they came due.
        const double pictureZero = offsets[offsets.size() / 2];
        // Beeps start each media second, so the beep is taken to be the one for the second nearest
        // to pictureZero. With pictureZero 10040 and the beep at 13010, second is 3, soundZero is
        // 10010 and the error is 30. An offset beyond half a second would be counted against the
        // neighbouring second.
        const double second = std::round((beep - pictureZero) / 1000.0);
        const double soundZero = beep - second * 1000.0;
        errors.push_back(static_cast<int>(std::lround(pictureZero - soundZero)));
    }
    return errors;
}
