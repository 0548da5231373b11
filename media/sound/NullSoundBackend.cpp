/*
 * Offers one null device, index 0, in both lists. Its streams are paced or unpaced as the backend
 * was built; reads give zeros and writes drop their samples.
 */
#include "media/sound/NullSoundBackend.h"

#include <algorithm>

#include "media/sound/PacedStream.h"

namespace {

class CNullStream : public CPacedStream {
public:
    using CPacedStream::CPacedStream;
    // Pace runs first, so an aborted stream returns -1 without touching samples.
    int Read(short* samples, int count) override
    {
        if (!Pace(count))
            return -1;
        std::fill(samples, samples + count, 0);
        return count;
    }
    int Write(const short*, int count) override { return Pace(count) ? count : -1; }
};

std::vector<SoundDeviceInfo> NullList()
{
    return {{"null", "No sound device"}};
}

// Any index but 0, or a rate of zero or less, fails with the error set.
std::unique_ptr<ISoundStream> OpenNull(int device, int rate, bool paced, std::string& error)
{
    if (device != 0 || rate <= 0) {
        error = "no such device";
        return nullptr;
    }
    return std::make_unique<CNullStream>(rate, paced);
}

}  // namespace

std::vector<SoundDeviceInfo> CNullSoundBackend::CaptureDevices()
{
    return NullList();
}

std::vector<SoundDeviceInfo> CNullSoundBackend::PlaybackDevices()
{
    return NullList();
}

std::unique_ptr<ISoundStream> CNullSoundBackend::OpenCapture(int device, int rate, std::string& error)
{
    return OpenNull(device, rate, m_paced, error);
}

std::unique_ptr<ISoundStream> CNullSoundBackend::OpenPlayback(int device, int rate, std::string& error)
{
    return OpenNull(device, rate, m_paced, error);
}
