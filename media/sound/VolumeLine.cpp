#include "media/sound/VolumeLine.h"

int CVolumeLine::IsVolumeEnabled()
{
    return m_line.IsOpen() ? 1 : 0;
}

int CVolumeLine::GetVolumeSteps()
{
    return m_line.IsOpen() ? CPulseMixerLine::kMaxVolume - CPulseMixerLine::kMinVolume + 1 : -1;
}

int CVolumeLine::GetMinVolume()
{
    return m_line.IsOpen() ? CPulseMixerLine::kMinVolume : -1;
}

int CVolumeLine::GetMaxVolume()
{
    return m_line.IsOpen() ? CPulseMixerLine::kMaxVolume : -1;
}

int CVolumeLine::GetCurrentVolume()
{
    return m_line.Volume();
}

void CVolumeLine::SetCurrentVolume(unsigned value)
{
    if (value <= static_cast<unsigned>(CPulseMixerLine::kMaxVolume))
        m_line.SetVolume(static_cast<int>(value));
}

void CVolumeLine::SetVolumeCallback(VolumeCallback fn, void* user)
{
    m_volumeCallback = fn;
    m_volumeUser = user;
}

void CVolumeLine::ReportVolume(int volume)
{
    if (m_volumeCallback != nullptr && volume != -1)
        m_volumeCallback(volume, m_volumeUser);
}
