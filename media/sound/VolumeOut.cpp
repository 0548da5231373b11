/*
 * Opens the playback side of the mixer line and routes its volume and mute changes to their
 * callbacks. Open closes any earlier line, records the device and component type, then lets Init
 * open the line.
 */
#include "media/sound/VolumeOut.h"

CVolumeOut::~CVolumeOut()
{
    Close();
}

void CVolumeOut::SetMuteCallback(MuteCallback fn, void* user)
{
    m_muteCallback = fn;
    m_muteUser = user;
}

int CVolumeOut::SetMute(int mute)
{
    return m_line->SetMute(mute != 0) ? 1 : 0;
}

int CVolumeOut::GetMute()
{
    const int mute = m_line->Mute();
    // Any value but 1, including -1 when it cannot be read, counts as not muted.
    return mute == 1 ? 1 : 0;
}

int CVolumeOut::Open(int device, int componentType)
{
    Close();
    m_device = device;
    m_componentType = componentType;
    if (Init(componentType) == 0) {
        // Leaves the line closed after a failed Init.
        Close();
        return 0;
    }
    return 1;
}

int CVolumeOut::Init(int componentType)
{
    m_componentType = componentType;
    ISoundMixerLine::Listener listener;
    // Built only when a callback is set at open time. The mute callback is checked at each change,
    // so clearing it later silences it.
    if (m_volumeCallback != nullptr || m_muteCallback != nullptr) {
        listener = [this](ISoundMixerLine::Change change, int value) {
            if (change == ISoundMixerLine::Change::Volume)
                ReportVolume(value);
            else if (change == ISoundMixerLine::Change::Mute && m_muteCallback != nullptr)
                m_muteCallback(value, m_muteUser);
        };
    }
    // Opens the device stored by the last Open.
    return m_line->Open(false, m_device, std::move(listener)) ? 1 : 0;
}

void CVolumeOut::Close()
{
    m_line->Close();
}
