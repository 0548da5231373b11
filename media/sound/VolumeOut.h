#pragma once
// The volume and mute of a playback device, in the sound server's volume units
// (0 to 65,536 = 100 %). The component type picks a line on a sound card's mixer; a
// sound server has one per device, so it is kept but not used. Callbacks come on a
// thread of the mixer line's own; set them before Open.

#include "media/sound/PulseMixerLine.h"

class CVolumeOut {
public:
    using VolumeCallback = void (*)(int volume, void* user);
    using MuteCallback = void (*)(int mute, void* user);

    CVolumeOut() = default;
    virtual ~CVolumeOut();

    virtual int IsVolumeEnabled();
    virtual int GetVolumeSteps();
    virtual int GetMinVolume();
    virtual int GetMaxVolume();
    virtual int GetCurrentVolume();
    virtual void SetCurrentVolume(unsigned value);
    virtual void SetVolumeCallback(VolumeCallback fn, void* user);
    virtual int Open(int device, int componentType);
    virtual void Close();
    virtual void SetMuteCallback(MuteCallback fn, void* user);
    virtual int SetMute(int mute);
    virtual int GetMute();
    virtual int Init(int componentType);

private:
    CPulseMixerLine m_line;
    int m_device = -1;
    int m_componentType = 0;
    VolumeCallback m_volumeCallback = nullptr;
    void* m_volumeUser = nullptr;
    MuteCallback m_muteCallback = nullptr;
    void* m_muteUser = nullptr;
};
