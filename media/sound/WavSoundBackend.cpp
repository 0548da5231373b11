/*
 * Backs the WAV backend with two paced streams. Capture reads the whole file when opened, converts
 * it once to the requested rate, and Read hands it out block by block. Playback passes each block
 * to a CWavWriter. Both streams call Pace before touching any data, and a false Pace makes the
 * call return -1. Each direction has at most one device, index 0, listed only when its path is
 * non-empty.
 */
#include "media/sound/WavSoundBackend.h"

#include <algorithm>
#include <numeric>

#include "media/audio/Resampler.h"
#include "media/sound/PacedStream.h"
#include "media/sound/WavFile.h"

namespace {

// Holds the whole converted file in memory. m_pos only grows, so once it reaches the end every
// Read returns silence and the stream never signals end of file.
class CWavCaptureStream : public CPacedStream {
public:
    CWavCaptureStream(std::vector<short> samples, int rate, bool paced)
        : CPacedStream(rate, paced), m_samples(std::move(samples))
    {}
    int Read(short* samples, int count) override
    {
        if (!Pace(count))
            return -1;
        const std::size_t left = m_samples.size() - m_pos;
        const std::size_t take = std::min(left, static_cast<std::size_t>(count));
        std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(m_pos), take, samples);
        // Zero-fills the part of a block the file cannot fill. With 100 samples left and a count
        // of 320, 100 are copied, 220 zeros follow, and the call still reports 320.
        std::fill(samples + take, samples + count, 0);
        m_pos += take;
        return count;
    }
    int Write(const short*, int) override { return -1; }

private:
    std::vector<short> m_samples;
    std::size_t m_pos = 0;
};

class CWavPlaybackStream : public CPacedStream {
public:
    CWavPlaybackStream(int rate, bool paced) : CPacedStream(rate, paced) {}
    bool Open(const std::string& path, int rate, std::string& error) { return m_writer.Open(path, rate, error); }
    int Read(short*, int) override { return -1; }
    int Write(const short* samples, int count) override
    {
        if (!Pace(count))
            return -1;
        if (!m_writer.Write(samples, count)) {
            SetError("write failed");
            return -1;
        }
        return count;
    }

private:
    CWavWriter m_writer;
};

// An empty path means no device. Otherwise the single entry has index 0, the only index
// OpenCapture and OpenPlayback accept.
std::vector<SoundDeviceInfo> Listed(const std::string& path)
{
    if (path.empty())
        return {};
    return {{path, "WAV file " + path}};
}

}  // namespace

std::vector<SoundDeviceInfo> CWavSoundBackend::CaptureDevices()
{
    return Listed(m_capturePath);
}

std::vector<SoundDeviceInfo> CWavSoundBackend::PlaybackDevices()
{
    return Listed(m_playbackPath);
}

std::unique_ptr<ISoundStream> CWavSoundBackend::OpenCapture(int device, int rate, std::string& error)
{
    if (device != 0 || m_capturePath.empty() || rate <= 0) {
        error = "no such device";
        return nullptr;
    }
    WavData wav;
    if (!ReadWavFile(m_capturePath, wav, error))
        return nullptr;
    std::vector<short> samples = std::move(wav.samples);
    if (wav.rate != rate) {
        // One pass over the whole file, trimmed to a whole number of conversion periods.
        const int g = std::gcd(wav.rate, rate);
        // For a 44100 Hz file opened at 48000, g = 300, so each 147 input samples become 160
        // output samples. A file of 44200 samples gives 300 periods: 44100 samples are converted
        // into 48000, and the last 100 are dropped.
        const std::size_t in = static_cast<std::size_t>(wav.rate / g);
        const std::size_t out = static_cast<std::size_t>(rate / g);
        const std::size_t periods = samples.size() / in;
        std::vector<short> converted(periods * out);
        CResampler converter(static_cast<double>(rate) / wav.rate, 1);
        // A file shorter than one period skips the converter and leaves an empty vector, so the
        // stream plays only silence. Otherwise any output count short of the full size is an
        // error.
        if (periods > 0 &&
            converter.do_resample(samples.data(), static_cast<std::uint32_t>(periods * in), converted.data(),
                                  static_cast<int>(converted.size())) != static_cast<int>(converted.size())) {
            error = "cannot convert the file's rate";
            return nullptr;
        }
        samples = std::move(converted);
    }
    return std::make_unique<CWavCaptureStream>(std::move(samples), rate, m_paced);
}

std::unique_ptr<ISoundStream> CWavSoundBackend::OpenPlayback(int device, int rate, std::string& error)
{
    if (device != 0 || m_playbackPath.empty() || rate <= 0) {
        error = "no such device";
        return nullptr;
    }
    auto stream = std::make_unique<CWavPlaybackStream>(rate, m_paced);
    if (!stream->Open(m_playbackPath, rate, error))
        return nullptr;
    return stream;
}
