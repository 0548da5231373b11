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
    IMixerLine::Listener listener;
    if (m_volumeCallback != nullptr || m_muteCallback != nullptr) {
        listener = [this](IMixerLine::Change change, int value) {
            if (change == IMixerLine::Change::Volume)
                ReportVolume(value);
            else if (change == IMixerLine::Change::Mute && m_muteCallback != nullptr)
                m_muteCallback(value, m_muteUser);
        };
    }
    return m_line->Open(false, m_device, std::move(listener)) ? 1 : 0;
}

void CVolumeOut::Close()
{
    m_line->Close();
}
