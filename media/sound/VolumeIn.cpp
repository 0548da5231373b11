#include "media/sound/VolumeIn.h"

CVolumeIn::~CVolumeIn()
{
    Close();
}

int CVolumeIn::IsVolumeEnabled()
{
    return m_line.IsOpen() ? 1 : 0;
}

int CVolumeIn::GetVolumeSteps()
{
    return m_line.IsOpen() ? CPulseMixerLine::kMaxVolume - CPulseMixerLine::kMinVolume + 1 : -1;
}

int CVolumeIn::GetMinVolume()
{
    return m_line.IsOpen() ? CPulseMixerLine::kMinVolume : -1;
}

int CVolumeIn::GetMaxVolume()
{
    return m_line.IsOpen() ? CPulseMixerLine::kMaxVolume : -1;
}

int CVolumeIn::GetCurrentVolume()
{
    return m_line.Volume();
}

void CVolumeIn::SetCurrentVolume(unsigned value)
{
    if (value <= static_cast<unsigned>(CPulseMixerLine::kMaxVolume))
        m_line.SetVolume(static_cast<int>(value));
}

void CVolumeIn::SetVolumeCallback(VolumeCallback fn, void* user)
{
    m_volumeCallback = fn;
    m_volumeUser = user;
}

void CVolumeIn::SetSourceCallback(SourceCallback fn, void* user)
{
    m_sourceCallback = fn;
    m_sourceUser = user;
}

int CVolumeIn::Open(int device)
{
    CPulseMixerLine::Listener listener;
    if (m_volumeCallback != nullptr) {
        listener = [fn = m_volumeCallback, user = m_volumeUser](CPulseMixerLine::Change change, int value) {
            if (change == CPulseMixerLine::Change::Volume && value != -1)
                fn(value, user);
        };
    }
    return m_line.Open(true, device, std::move(listener)) ? 1 : 0;
}

void CVolumeIn::Close()
{
    m_line.Close();
}
