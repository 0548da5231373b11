#include "media/sound/AlsaSoundBackend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "media/sound/NullSoundBackend.h"

namespace {

constexpr int kWaitSliceMs = 50;

class CAlsaStream : public ISoundStream {
public:
    ~CAlsaStream() override
    {
        if (m_pcm != nullptr)
            snd_pcm_close(m_pcm);
    }

    bool Open(const std::string& name, bool capture, int rate, std::string& error)
    {
        int rc = snd_pcm_open(&m_pcm, name.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                              SND_PCM_NONBLOCK);
        if (rc == 0)
            rc = SetParams(capture, static_cast<unsigned>(rate));
        if (rc == 0 && capture)
            rc = snd_pcm_start(m_pcm);
        m_rate = rate;
        if (rc < 0) {
            error = snd_strerror(rc);
            return false;
        }
        return true;
    }

    int Read(short* samples, int count) override { return Transfer(samples, nullptr, count); }
    int Write(const short* samples, int count) override { return Transfer(nullptr, samples, count); }
    bool WaitsForRoom() const override { return true; }
    int WaitForRoom(int count) override
    {
        for (;;) {
            if (m_aborted)
                return -1;
            const snd_pcm_sframes_t room = snd_pcm_avail_update(m_pcm);
            if (room >= count)
                return 1;
            if (room >= 0) {
                snd_pcm_wait(m_pcm, kWaitSliceMs);
                continue;
            }
            // An underrun: the next write starts the device again.
            const int rc = snd_pcm_recover(m_pcm, static_cast<int>(room), 1);
            if (rc < 0) {
                std::lock_guard<std::mutex> lock(m_errorLock);
                m_error = snd_strerror(rc);
                return -1;
            }
        }
    }
    int DelayMs() override
    {
        snd_pcm_sframes_t frames = 0;
        if (m_aborted || m_rate <= 0 || snd_pcm_delay(m_pcm, &frames) < 0)
            return -1;
        return static_cast<int>(std::max<snd_pcm_sframes_t>(frames, 0) * 1000 / m_rate);
    }
    void Abort() override { m_aborted = true; }
    std::string ErrorText() override
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        return m_aborted ? "aborted" : m_error;
    }

private:
    // Periods of one 20 ms block: the device wakes us once for each block we move, not
    // four times for each 40 ms as ALSA's own choice would. Playback holds the players'
    // queue; capture has room for five blocks.
    int SetParams(bool capture, unsigned rate)
    {
        snd_pcm_uframes_t period = rate / 50;
        snd_pcm_uframes_t buffer = period * static_cast<snd_pcm_uframes_t>(capture ? 5 : kPlaybackBlocks);
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        int rc = snd_pcm_hw_params_any(m_pcm, hw);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_rate_resample(m_pcm, hw, 1);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_access(m_pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_format(m_pcm, hw, SND_PCM_FORMAT_S16_LE);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_channels(m_pcm, hw, 1);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_rate(m_pcm, hw, rate, 0);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_period_size_near(m_pcm, hw, &period, nullptr);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_buffer_size_near(m_pcm, hw, &buffer);
        if (rc >= 0)
            rc = snd_pcm_hw_params(m_pcm, hw);
        if (rc < 0)
            return rc;
        snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
        snd_pcm_hw_params_get_buffer_size(hw, &buffer);
        // Playback starts once the queue is full; a wait returns when a period has room.
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        rc = snd_pcm_sw_params_current(m_pcm, sw);
        if (rc >= 0)
            rc = snd_pcm_sw_params_set_avail_min(m_pcm, sw, period);
        if (rc >= 0)
            rc = snd_pcm_sw_params_set_start_threshold(m_pcm, sw, capture ? 1 : buffer / period * period);
        if (rc >= 0)
            rc = snd_pcm_sw_params(m_pcm, sw);
        return rc < 0 ? rc : 0;
    }

    int Transfer(short* in, const short* out, int count)
    {
        int done = 0;
        while (done < count) {
            if (m_aborted)
                return -1;
            const snd_pcm_sframes_t n =
                in ? snd_pcm_readi(m_pcm, in + done, static_cast<snd_pcm_uframes_t>(count - done))
                   : snd_pcm_writei(m_pcm, out + done, static_cast<snd_pcm_uframes_t>(count - done));
            if (n > 0) {
                done += static_cast<int>(n);
                continue;
            }
            if (n == -EAGAIN || n == 0) {
                snd_pcm_wait(m_pcm, kWaitSliceMs);
                continue;
            }
            // An overrun or underrun: start again; anything else ends the stream.
            const int rc = snd_pcm_recover(m_pcm, static_cast<int>(n), 1);
            if (rc == 0 && in != nullptr)
                snd_pcm_start(m_pcm);
            if (rc < 0) {
                std::lock_guard<std::mutex> lock(m_errorLock);
                m_error = snd_strerror(rc);
                return -1;
            }
        }
        return count;
    }

    snd_pcm_t* m_pcm = nullptr;
    int m_rate = 0;
    std::atomic<bool> m_aborted{false};
    std::mutex m_errorLock;
    std::string m_error;
};

std::vector<SoundDeviceInfo> ListDevices(bool capture)
{
    std::vector<SoundDeviceInfo> out;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return out;
    for (void** h = hints; *h != nullptr; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* description = snd_device_name_get_hint(*h, "DESC");
        char* io = snd_device_name_get_hint(*h, "IOID");  // null: both directions
        const bool wanted = io == nullptr || std::string(io) == (capture ? "Input" : "Output");
        if (name != nullptr && wanted)
            out.push_back({name, description ? description : name});
        std::free(name);
        std::free(description);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    // Index 0 is what a new user gets: ALSA's own "default", which every configuration
    // defines even where no hint names it (then the first hint is a plugin such as a rate
    // converter, whose name would only puzzle a user told that it failed).
    if (std::none_of(out.begin(), out.end(), [](const SoundDeviceInfo& d) { return d.name == "default"; }))
        out.insert(out.begin(), {"default", "Default ALSA device"});
    // ALSA lists its "null" PCM first: it must not be the device index 0 picks on a machine
    // with a sound card, so it goes last and "default" first.
    std::stable_partition(out.begin(), out.end(), [](const SoundDeviceInfo& d) { return d.name == "default"; });
    std::stable_partition(out.begin(), out.end(), [](const SoundDeviceInfo& d) { return d.name != "null"; });
    return out;
}

}  // namespace

std::vector<SoundDeviceInfo> CAlsaSoundBackend::List(bool capture)
{
    return ListDevices(capture);
}

std::unique_ptr<ISoundStream> CAlsaSoundBackend::OpenNamed(bool capture, const std::string& name, int rate,
                                                           std::string& error)
{
    // ALSA's null PCM keeps no time: reads and writes return at once, and a capture chain
    // on it would spin. Ours moves the same silence at real-time pace.
    if (name == "null")
        return capture ? CNullSoundBackend().OpenCapture(0, rate, error)
                       : CNullSoundBackend().OpenPlayback(0, rate, error);
    auto stream = std::make_unique<CAlsaStream>();
    if (!stream->Open(name, capture, rate, error))
        return nullptr;
    return stream;
}
