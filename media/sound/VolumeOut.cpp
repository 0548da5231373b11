#include "media/sound/VolumeOut.h"

CVolumeOut::~CVolumeOut()
{
    Close();
}

int CVolumeOut::IsVolumeEnabled()
{
    return m_line.IsOpen() ? 1 : 0;
}

int CVolumeOut::GetVolumeSteps()
{
    return m_line.IsOpen() ? CPulseMixerLine::kMaxVolume - CPulseMixerLine::kMinVolume + 1 : -1;
}

int CVolumeOut::GetMinVolume()
{
    return m_line.IsOpen() ? CPulseMixerLine::kMinVolume : -1;
}

int CVolumeOut::GetMaxVolume()
{
    return m_line.IsOpen() ? CPulseMixerLine::kMaxVolume : -1;
}

int CVolumeOut::GetCurrentVolume()
{
    return m_line.Volume();
}

void CVolumeOut::SetCurrentVolume(unsigned value)
{
    if (value <= static_cast<unsigned>(CPulseMixerLine::kMaxVolume))
        m_line.SetVolume(static_cast<int>(value));
}

void CVolumeOut::SetVolumeCallback(VolumeCallback fn, void* user)
{
    m_volumeCallback = fn;
    m_volumeUser = user;
}

void CVolumeOut::SetMuteCallback(MuteCallback fn, void* user)
{
    m_muteCallback = fn;
    m_muteUser = user;
}

int CVolumeOut::SetMute(int mute)
{
    return m_line.SetMute(mute != 0) ? 1 : 0;
}

int CVolumeOut::GetMute()
{
    const int mute = m_line.Mute();
    return mute == 1 ? 1 : 0;
}

int CVolumeOut::Open(int device, int componentType)
{
    Close();
    m_device = device;
    m_componentType = componentType;
    if (Init(componentType) == 0) {
        Close();
        return 0;
    }
    return 1;
}

int CVolumeOut::Init(int componentType)
{
    m_componentType = componentType;
    CPulseMixerLine::Listener listener;
    if (m_volumeCallback != nullptr || m_muteCallback != nullptr) {
        listener = [this](CPulseMixerLine::Change change, int value) {
            if (change == CPulseMixerLine::Change::Volume && m_volumeCallback != nullptr && value != -1)
                m_volumeCallback(value, m_volumeUser);
            else if (change == CPulseMixerLine::Change::Mute && m_muteCallback != nullptr)
                m_muteCallback(value, m_muteUser);
        };
    }
    return m_line.Open(false, m_device, std::move(listener)) ? 1 : 0;
}

void CVolumeOut::Close()
{
    m_line.Close();
}
