/*
 * Every FakeStream forwards its calls to the backend's Serve and Abort. All streams opened on one
 * backend therefore share one mutex, block count, ramp value and record of written samples. Serve
 * checks each call in a fixed order (aborted, fail limit, stall limit) and only then counts a
 * block. Abort wakes a stalled call and keeps the tick of the first abort.
 */
#include "media/sound/tests/FakeSoundBackend.h"

#include <chrono>

namespace {

class FakeStream : public ISoundStream {
public:
    FakeStream(FakeSoundBackend* owner, bool waitsForRoom) : m_owner(owner), m_waitsForRoom(waitsForRoom) {}
    int Read(short* samples, int count) override { return m_owner->Serve(samples, nullptr, count); }
    int Write(const short* samples, int count) override { return m_owner->Serve(nullptr, samples, count); }
    // There is always room: the writes themselves keep the pace.
    bool WaitsForRoom() const override { return m_waitsForRoom; }
    // Never blocks. Returns 1 for a stream built to wait for room and 0 otherwise.
    int WaitForRoom(int) override { return m_waitsForRoom ? 1 : 0; }
    void Abort() override { m_owner->Abort(); }
    std::string ErrorText() override { return "fake device failed"; }

private:
    FakeSoundBackend* m_owner;
    const bool m_waitsForRoom;
};

}  // namespace

std::unique_ptr<ISoundStream> FakeSoundBackend::OpenCapture(int device, int rate, std::string& error)
{
    if (device != 0) {
        error = "no such device";
        return nullptr;
    }
    m_openedRate = rate;
    return std::make_unique<FakeStream>(this, false);
}

std::unique_ptr<ISoundStream> FakeSoundBackend::OpenPlayback(int device, int rate, std::string& error)
{
    // Reuses OpenCapture only to check the device and record the rate; the capture stream it
    // creates is dropped.
    if (!OpenCapture(device, rate, error))
        return nullptr;
    return std::make_unique<FakeStream>(this, m_waitsForRoom);
}

int FakeSoundBackend::Serve(short* samples, const short* written, int count)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_aborted)
        return -1;
    // A call counts as one block whatever its count. FailAfter(6) lets six calls through and fails
    // the seventh and every call after it.
    if (m_failAfter >= 0 && m_blocks >= m_failAfter)
        return -1;
    if (m_stallAfter >= 0 && m_blocks >= m_stallAfter) {
        m_stalled = true;
        m_changed.notify_all();
        // Returns only after Abort has run, and a stalled call never counts a block.
        m_changed.wait(lock, [this] { return m_aborted; });
        return -1;
    }
    ++m_blocks;
    for (int i = 0; i < count; ++i) {
        if (samples)
            samples[i] = m_next++;
        if (written)
            m_written.push_back(written[i]);
    }
    return count;
}

void FakeSoundBackend::Abort()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_aborted)
        m_abortTick = m_clock->TickMs();
    m_aborted = true;
    m_changed.notify_all();
}

bool FakeSoundBackend::WaitStalled()
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_stalled; });
}

bool FakeSoundBackend::Aborted()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_aborted;
}

std::uint32_t FakeSoundBackend::AbortTick()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_abortTick;
}

std::vector<short> FakeSoundBackend::Written()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Returns a copy taken under the lock, a snapshot even while a stream is still writing.
    return m_written;
}
