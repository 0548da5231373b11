#include "media/sound/PulseSoundBackend.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "media/sound/PulseConnection.h"

namespace {

constexpr const char* kClientName = "Quvelan";

// The attributes a stream of `block`-byte (20 ms) blocks asks for.
pa_buffer_attr BufferAttr(bool capture, std::uint32_t block, CPulseSoundBackend::Buffering buffering)
{
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);  // (uint32_t)-1: the server's choice
    if (capture) {
        // A block at a time, and the source runs at that. At most five blocks wait for
        // us, as five device buffers would: after a stall the oldest audio is dropped
        // rather than sent late for the rest of the call.
        attr.fragsize = block;
        attr.maxlength = 5 * block;
    } else if (buffering == CPulseSoundBackend::Buffering::Floor) {
        // tlength == 2 * minreq: with ADJUST_LATENCY the server gives the device
        // (tlength - 2 * minreq) / 2 of it, nothing, and runs it at its floor of half a
        // millisecond (thousands of wake-ups a second).
        attr.tlength = kPlaybackBlocks * block;
        attr.minreq = block;
    } else {
        // 45 ms in all: 5 ms for the device, 40 ms for the stream. A player refills a whole
        // block when a block has room, so the stream still holds a block then, as with the
        // floor: its margin against a late refill is what keeps it from running dry, and the
        // device's share must not come out of it (10 ms taken from the same 40 halved it). The
        // server asks for room once 17.5 ms are missing; the device takes 5 ms at a time, so a
        // request comes when exactly a block is missing, not 5 ms before or after it.
        attr.tlength = block * 9 / 4;
        attr.minreq = block * 7 / 8;
        // Playback starts on the first block a player puts in.
        attr.prebuf = block;
    }
    return attr;
}

class CPulseStream : public ISoundStream {
public:
    ~CPulseStream() override
    {
        if (m_stream != nullptr) {
            m_pulse.Lock();
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_pulse.Unlock();
        }
    }

    bool Open(bool capture, const std::string& device, int rate, std::string& error, const char* server,
              CPulseSoundBackend::Buffering buffering)
    {
        if (!m_pulse.Connect(kClientName, error, server))
            return false;
        const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), 1};
        const pa_buffer_attr attr = BufferAttr(capture, static_cast<std::uint32_t>(rate / 50 * 2), buffering);
        m_pulse.Lock();
        m_stream = pa_stream_new(m_pulse.Context(), capture ? "capture" : "playback", &spec, nullptr);
        if (m_stream == nullptr) {
            error = m_pulse.LastError();
            m_pulse.Unlock();
            return false;
        }
        pa_stream_set_state_callback(m_stream, OnSignal, m_pulse.Loop());
        if (capture) {
            pa_stream_set_read_callback(m_stream, OnData, m_pulse.Loop());
        } else {
            pa_stream_set_write_callback(m_stream, OnData, m_pulse.Loop());
            pa_stream_set_underflow_callback(m_stream, OnUnderflow, &m_underflows);
        }
        // Playback keeps the server's timing at hand, so that DelayMs can answer at once.
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                           (capture ? 0 : PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE));
        const int rc = capture ? pa_stream_connect_record(m_stream, device.c_str(), &attr, flags)
                               : pa_stream_connect_playback(m_stream, device.c_str(), &attr, flags, nullptr, nullptr);
        bool ready = rc == 0;
        while (ready) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state) || !m_pulse.ContextGood())
                ready = false;
            else
                m_pulse.Wait();
        }
        if (!ready)
            error = m_pulse.LastError();
        m_pulse.Unlock();
        return ready;
    }

    int Read(short* samples, int count) override
    {
        const std::size_t wanted = static_cast<std::size_t>(count) * 2;
        auto* out = reinterpret_cast<std::uint8_t*>(samples);
        m_pulse.Lock();
        while (m_pending.size() < wanted) {
            if (!Usable()) {
                m_pulse.Unlock();
                return -1;
            }
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(m_stream, &data, &bytes) < 0) {
                m_failed = true;
                continue;
            }
            if (bytes == 0) {
                m_pulse.Wait();
                continue;
            }
            if (data != nullptr) {
                const auto* begin = static_cast<const std::uint8_t*>(data);
                m_pending.insert(m_pending.end(), begin, begin + bytes);
            } else {
                m_pending.insert(m_pending.end(), bytes, 0);  // a hole: silence
            }
            pa_stream_drop(m_stream);
        }
        std::copy_n(m_pending.begin(), wanted, out);
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(wanted));
        m_pulse.Unlock();
        return count;
    }

    int Write(const short* samples, int count) override
    {
        const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
        std::size_t left = static_cast<std::size_t>(count) * 2;
        m_pulse.Lock();
        while (left > 0) {
            const std::size_t room = AwaitRoom(1);
            if (room == 0) {
                m_pulse.Unlock();
                return -1;
            }
            const std::size_t take = std::min(room, left) & ~static_cast<std::size_t>(1);
            if (take == 0 || pa_stream_write(m_stream, in, take, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                m_failed = true;
                continue;
            }
            in += take;
            left -= take;
        }
        m_pulse.Unlock();
        return count;
    }

    bool WaitsForRoom() const override { return true; }

    int WaitForRoom(int count) override
    {
        m_pulse.Lock();
        const bool ok = AwaitRoom(static_cast<std::size_t>(count) * 2) > 0;
        m_pulse.Unlock();
        return ok ? 1 : -1;
    }

    int DelayMs() override
    {
        m_pulse.Lock();
        pa_usec_t latency = 0;
        int negative = 0;
        const bool known = Usable() && pa_stream_get_latency(m_stream, &latency, &negative) == 0;
        m_pulse.Unlock();
        if (!known)
            return -1;
        return negative ? 0 : static_cast<int>(latency / 1000);
    }

    int Underflows() override { return m_underflows.load(); }

    void Abort() override
    {
        m_pulse.Lock();
        m_aborted = true;
        m_pulse.Signal();
        m_pulse.Unlock();
    }

    std::string ErrorText() override
    {
        m_pulse.Lock();
        std::string text = m_aborted ? "aborted" : m_pulse.LastError();
        m_pulse.Unlock();
        return text;
    }

private:
    static void OnSignal(pa_stream*, void* loop)
    {
        CPulseConnection::SignalLoop(static_cast<pa_threaded_mainloop*>(loop));
    }
    static void OnData(pa_stream*, std::size_t, void* loop)
    {
        CPulseConnection::SignalLoop(static_cast<pa_threaded_mainloop*>(loop));
    }
    static void OnUnderflow(pa_stream*, void* count) { ++*static_cast<std::atomic<int>*>(count); }

    // Loop locked. Waits until at least `wanted` bytes can be written and returns how
    // many can; 0 when the stream is no longer usable.
    std::size_t AwaitRoom(std::size_t wanted)
    {
        for (;;) {
            if (!Usable())
                return 0;
            const std::size_t room = pa_stream_writable_size(m_stream);
            if (room == static_cast<std::size_t>(-1))
                m_failed = true;
            else if (room >= wanted && room > 0)
                return room;
            else
                m_pulse.Wait();
        }
    }

    // Loop locked.
    bool Usable()
    {
        return !m_aborted && !m_failed && m_pulse.ContextGood() && pa_stream_get_state(m_stream) == PA_STREAM_READY;
    }

    CPulseConnection m_pulse;
    pa_stream* m_stream = nullptr;
    std::vector<std::uint8_t> m_pending;
    bool m_aborted = false;
    bool m_failed = false;
    std::atomic<int> m_underflows{0};
};

std::vector<SoundDeviceInfo> ListDevices(bool sources, const char* server)
{
    CPulseConnection pulse;
    std::string error;
    std::vector<SoundDeviceInfo> out;
    if (pulse.Connect(kClientName, error, server))
        pulse.ListDevices(sources, out);
    return out;
}

}  // namespace

CPulseSoundBackend::Buffering CPulseSoundBackend::BufferingFromEnvironment()
{
    // The attributes asked for before, for the sound benchmark's comparison.
    const char* floor = std::getenv("QV_SOUND_FLOOR_ATTRS");
    return floor != nullptr && std::strcmp(floor, "1") == 0 ? Buffering::Floor : Buffering::Lean;
}

std::vector<SoundDeviceInfo> CPulseSoundBackend::List(bool capture)
{
    return ListDevices(capture, Server());
}

std::unique_ptr<ISoundStream> CPulseSoundBackend::OpenNamed(bool capture, const std::string& name, int rate,
                                                            std::string& error)
{
    auto stream = std::make_unique<CPulseStream>();
    if (!stream->Open(capture, name, rate, error, Server(), m_buffering))
        return nullptr;
    return stream;
}

bool CPulseSoundBackend::ServerAnswers()
{
    CPulseConnection pulse;
    std::string error;
    return pulse.Connect(kClientName, error);
}
