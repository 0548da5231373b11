/*
 * Opens the capture side of the mixer line and forwards only its volume changes to the volume
 * callback.
 */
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
    // Stays empty when no volume callback is set at Open, so a callback set afterwards is not
    // called.
    ISoundMixerLine::Listener listener;
    if (m_volumeCallback != nullptr) {
        listener = [this](ISoundMixerLine::Change change, int value) {
            if (change == ISoundMixerLine::Change::Volume)
                ReportVolume(value);
        };
    }
    return m_line->Open(true, device, std::move(listener)) ? 1 : 0;
}

void CVolumeIn::Close()
{
    m_line->Close();
}
