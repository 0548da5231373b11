#pragma once
// What the input and output volumes share: one device's volume on the sound system's
// mixer, in its units (the sound server's 0 to 65,536 = 100 %, or the range of an ALSA
// mixer control), and the volume callback, which comes on a thread of the mixer line's
// own; set it before Open. The mixer follows the sound system the devices use: ALSA's
// simple mixer when that is ALSA and no sound server answers, the server's otherwise.

#include <memory>

#include "media/sound/ISoundMixerLine.h"

class CVolumeLine {
public:
    using VolumeCallback = void (*)(int volume, void* user);

    CVolumeLine();
    explicit CVolumeLine(std::unique_ptr<ISoundMixerLine> line) : m_line(std::move(line)) {}
    virtual ~CVolumeLine() = default;

    // The getters give -1 (IsVolumeEnabled 0) while closed.
    virtual int IsVolumeEnabled();
    virtual int GetVolumeSteps();
    virtual int GetMinVolume();
    virtual int GetMaxVolume();
    virtual int GetCurrentVolume();
    // Ignored outside [minimum, maximum] and while closed.
    virtual void SetCurrentVolume(unsigned value);
    virtual void SetVolumeCallback(VolumeCallback fn, void* user);

protected:
    void ReportVolume(int volume);

    std::unique_ptr<ISoundMixerLine> m_line;
    VolumeCallback m_volumeCallback = nullptr;
    void* m_volumeUser = nullptr;
};
