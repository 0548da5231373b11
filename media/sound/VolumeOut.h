#pragma once
// The volume and mute of a playback device. The component type picks a line on a sound
// card's mixer; a sound server has one per device, so it is kept but not used. The
// mute callback, like the volume callback, is set before Open.

#include "media/sound/VolumeLine.h"

class CVolumeOut : public CVolumeLine {
public:
    using MuteCallback = void (*)(int mute, void* user);

    CVolumeOut() = default;
    // Over a given mixer line (the sound system's own otherwise).
    explicit CVolumeOut(std::unique_ptr<ISoundMixerLine> line) : CVolumeLine(std::move(line)) {}
    ~CVolumeOut() override;

    virtual int Open(int device, int componentType);
    virtual void Close();
    virtual void SetMuteCallback(MuteCallback fn, void* user);
    virtual int SetMute(int mute);
    // The mute state; 0 when it cannot be read.
    virtual int GetMute();
    virtual int Init(int componentType);

private:
    int m_device = -1;
    int m_componentType = 0;
    MuteCallback m_muteCallback = nullptr;
    void* m_muteUser = nullptr;
};
