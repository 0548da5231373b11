/*
 * An in-memory sound backend for the engine tests, plus helpers that build raw frames and measure
 * signals. Opening device 0 gives a microphone or speaker stream paced by CPacedStream. The
 * microphone reads from the buffer given to SetMicrophone and then yields zeros. The speaker
 * appends to a played buffer and notifies, so WaitPlayed can block until enough samples have
 * arrived. m_lock guards the microphone samples, the read position and the played samples, because
 * the streams and the test thread reach them from different threads.
 */
#include "media/engine/tests/EngineTestKit.h"

#include <chrono>
#include <cmath>

#include "media/sound/PacedStream.h"

namespace enginetest {
namespace {

class MicStream : public CPacedStream {
public:
    MicStream(MemorySoundBackend* owner, int rate) : CPacedStream(rate, true), m_owner(owner) {}
    int Read(short* samples, int count) override
    {
        // When Pace refuses the count, the read fails with -1 and no microphone samples are used.
        if (!Pace(count))
            return -1;
        m_owner->Take(samples, count);
        return count;
    }
    // A capture stream can't be written, so every write fails.
    int Write(const short*, int) override { return -1; }

private:
    // Not owned: the backend must outlive every stream it opened, because Read and Write call back
    // into it.
    MemorySoundBackend* m_owner;
};

class SpeakerStream : public CPacedStream {
public:
    SpeakerStream(MemorySoundBackend* owner, int rate) : CPacedStream(rate, true), m_owner(owner) {}
    // A playback stream can't be read, so every read fails.
    int Read(short*, int) override { return -1; }
    int Write(const short* samples, int count) override
    {
        if (!Pace(count))
            return -1;
        m_owner->Keep(samples, count);
        return count;
    }

private:
    MemorySoundBackend* m_owner;
};

}  // namespace

std::unique_ptr<ISoundStream> MemorySoundBackend::OpenCapture(int device, int rate, std::string& error)
{
    // Only device 0 exists, matching the single device each list reports; any other index sets the
    // error and returns null.
    if (device != 0) {
        error = "no such device";
        return nullptr;
    }
    return std::make_unique<MicStream>(this, rate);
}

std::unique_ptr<ISoundStream> MemorySoundBackend::OpenPlayback(int device, int rate, std::string& error)
{
    if (device != 0) {
        error = "no such device";
        return nullptr;
    }
    return std::make_unique<SpeakerStream>(this, rate);
}

void MemorySoundBackend::SetMicrophone(std::vector<short> samples)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Moving in a new signal also rewinds, so the next read starts at its first sample.
    m_mic = std::move(samples);
    m_micPos = 0;
}

void MemorySoundBackend::Take(short* out, int count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Past the end the microphone gives silence: with 100 samples set, a read of 160 gets those
    // 100 and then 60 zeros.
    for (int i = 0; i < count; ++i)
        out[i] = m_micPos < m_mic.size() ? m_mic[m_micPos++] : 0;
}

void MemorySoundBackend::Keep(const short* in, int count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_played.insert(m_played.end(), in, in + count);
    // Notifying while the lock is held wakes WaitPlayed, whose predicate then checks the new size.
    m_changed.notify_all();
}

std::vector<short> MemorySoundBackend::Played()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns a copy taken under the lock, so the caller can inspect it while the speaker keeps
    // writing.
    return m_played;
}

bool MemorySoundBackend::WaitPlayed(std::size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate also covers samples that were already there before the wait and any spurious
    // wakeup; false means fewer than n samples came within the timeout.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_played.size() >= n; });
}

// frame.data points into this object's own pcm, which is why RawFrame can't be copied; length is
// in bytes, so 320 samples give 640.
RawFrame::RawFrame(WORD source, WORD sequence, short value, int samples) : pcm(static_cast<std::size_t>(samples), value)
{
    frame.kind = 0;
    frame.sourceId = source;
    frame.codecId = 1;
    frame.fecFrames = 0;
    frame.sequence = sequence;
    frame.length = static_cast<DWORD>(samples * 2);
    frame.data = reinterpret_cast<BYTE*>(pcm.data());
}

std::vector<short> Tone(int rate, double hz, int samples, double amplitude)
{
    std::vector<short> v(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<short>(std::lrint(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return v;
}

std::size_t Onset(const std::vector<short>& v, int threshold)
{
    // The comparison is strict, so a sample whose magnitude equals the threshold does not count as
    // the onset.
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] > threshold || v[i] < -threshold)
            return i;
    return v.size();
}

double Rms(const short* v, std::size_t n)
{
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<double>(v[i]) * v[i];
    // An empty window gives 0 instead of dividing by zero.
    return n > 0 ? std::sqrt(s / static_cast<double>(n)) : 0.0;
}

}  // namespace enginetest

namespace enginetest {

// Correlates the window with a sine and a cosine at hz, as one DFT bin, which gives the tone
// amplitude 2/n·√(s²+c²). The tone's mean power is amplitude²/2, and the result divides that by
// the window's mean power. For a pure tone of amplitude 1000 over whole periods, the mean power is
// 500000 and the estimate is 1000, so the share is 1000²/2/500000 = 1.
double ToneShare(const short* v, std::size_t n, double hz, int rate)
{
    double s = 0.0, c = 0.0, power = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 2 * M_PI * hz * static_cast<double>(i) / rate;
        s += v[i] * std::sin(w);
        c += v[i] * std::cos(w);
        power += static_cast<double>(v[i]) * v[i];
    }
    // A silent window has no power to share, so it gives 0 and avoids dividing by zero.
    if (power <= 0.0)
        return 0.0;
    const double amplitude = 2.0 / static_cast<double>(n) * std::sqrt(s * s + c * c);
    return amplitude * amplitude / 2.0 / (power / static_cast<double>(n));
}

}  // namespace enginetest
