#pragma once
// What the input and output volumes share: one device's volume on the sound server, in
// its units (0 to 65,536 = 100 %), and the volume callback, which comes on a thread of
// the mixer line's own; set it before Open.

#include "media/sound/PulseMixerLine.h"

class CVolumeLine {
public:
    using VolumeCallback = void (*)(int volume, void* user);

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

    CPulseMixerLine m_line;
    VolumeCallback m_volumeCallback = nullptr;
    void* m_volumeUser = nullptr;
};
