#pragma once
// The recording volume of a capture device, in the sound server's volume units
// (0 to 65,536 = 100 %). A sound server has no input selector: the device opened is the
// only source (source 0) and the source callback never fires. Callbacks come on a
// thread of the mixer line's own; set them before Open.

#include "media/sound/PulseMixerLine.h"

class CVolumeIn {
public:
    using VolumeCallback = void (*)(int volume, void* user);
    using SourceCallback = void (*)(int source, void* user);

    CVolumeIn() = default;
    virtual ~CVolumeIn();

    virtual int IsVolumeEnabled();
    virtual int GetVolumeSteps();
    virtual int GetMinVolume();
    virtual int GetMaxVolume();
    virtual int GetCurrentVolume();
    virtual void SetCurrentVolume(unsigned value);
    virtual void SetVolumeCallback(VolumeCallback fn, void* user);
    virtual int Open(int device);
    virtual void Close();
    virtual void SetSourceCallback(SourceCallback fn, void* user);
    // The current source; -1 while closed.
    int GetCurrentSource() const { return m_line.IsOpen() ? 0 : -1; }

private:
    CPulseMixerLine m_line;
    VolumeCallback m_volumeCallback = nullptr;
    void* m_volumeUser = nullptr;
    SourceCallback m_sourceCallback = nullptr;
    void* m_sourceUser = nullptr;
};
