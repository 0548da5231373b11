#include "media/sound/VolumeIn.h"

CVolumeIn::~CVolumeIn()
{
    Close();
}

void CVolumeIn::SetSourceCallback(SourceCallback fn, void* user)
{
    m_sourceCallback = fn;
    m_sourceUser = user;
}

int CVolumeIn::Open(int device)
{
    IMixerLine::Listener listener;
    if (m_volumeCallback != nullptr) {
        listener = [this](IMixerLine::Change change, int value) {
            if (change == IMixerLine::Change::Volume)
                ReportVolume(value);
        };
    }
    return m_line->Open(true, device, std::move(listener)) ? 1 : 0;
}

void CVolumeIn::Close()
{
    m_line->Close();
}
