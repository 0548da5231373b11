/*
 * Copies the backend's device list for one direction into a fixed table, cutting strings to fit
 * and numbering each entry by its position.
 */
#include "media/sound/AudioDeviceList.h"

#include <cstring>

namespace {

template <std::size_t N>
void CopyCut(char (&to)[N], const std::string& from)
{
    // At most N - 1 characters are copied and a zero always follows: a 200-character name lands in
    // name[128] as 127 characters.
    const std::size_t n = from.size() < N - 1 ? from.size() : N - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

int BuildAudioDeviceList(ISoundBackend& backend, bool capture, AUDIO_DEVICE_ENTRY* table)
{
    const std::vector<SoundDeviceInfo> devices = capture ? backend.CaptureDevices() : backend.PlaybackDevices();
    int count = 0;
    for (const SoundDeviceInfo& device : devices) {
        if (count == kMaxAudioDevices)
            break;
        AUDIO_DEVICE_ENTRY& entry = table[count];
        entry = AUDIO_DEVICE_ENTRY{};
        entry.index = static_cast<std::uint32_t>(count);
        CopyCut(entry.name, device.name);
        CopyCut(entry.description, device.description);
        ++count;
    }
    return count;
}
