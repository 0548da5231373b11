/*
 * Maps the volume getters and setter onto the mixer line, answering -1 while it is closed. When no
 * line is given, it picks one that follows the process's sound system.
 */
#include "media/sound/VolumeLine.h"

#include <cstring>

#include "media/sound/AlsaMixerLine.h"
#include "media/sound/PulseMixerLine.h"
#include "media/sound/PulseSoundBackend.h"
#include "media/sound/SoundBackends.h"

namespace {

std::unique_ptr<ISoundMixerLine> CreateMixerLine()
{
    // The process's sound system may have been chosen while no server ran; a server that
    // answers now owns the devices' volumes.
    if (std::strcmp(DefaultSoundBackend().Name(), "alsa") == 0 && !CPulseSoundBackend::ServerAnswers())
        return std::make_unique<CAlsaMixerLine>();
    // Any sound system but "alsa", or "alsa" with a server that answers now, gets the server's
    // line.
    return std::make_unique<CPulseMixerLine>();
}

}  // namespace

CVolumeLine::CVolumeLine() : m_line(CreateMixerLine()) {}

int CVolumeLine::IsVolumeEnabled()
{
    return m_line->IsOpen() ? 1 : 0;
}

int CVolumeLine::GetVolumeSteps()
{
    // Example: a server line of 0 to 65536 gives 65537 steps.
    return m_line->IsOpen() ? m_line->MaxVolume() - m_line->MinVolume() + 1 : -1;
}

int CVolumeLine::GetMinVolume()
{
    return m_line->IsOpen() ? m_line->MinVolume() : -1;
}

int CVolumeLine::GetMaxVolume()
{
    return m_line->IsOpen() ? m_line->MaxVolume() : -1;
}

int CVolumeLine::GetCurrentVolume()
{
    // Not gated on IsOpen like the other getters: the line's own Volume gives the answer.
    return m_line->Volume();
}

void CVolumeLine::SetCurrentVolume(unsigned value)
{
    // Out-of-range values are dropped, not clamped: 70000 on a server line changes nothing.
    if (m_line->IsOpen() && value >= static_cast<unsigned>(m_line->MinVolume()) &&
        value <= static_cast<unsigned>(m_line->MaxVolume()))
        m_line->SetVolume(static_cast<int>(value));
}

void CVolumeLine::SetVolumeCallback(VolumeCallback fn, void* user)
{
    m_volumeCallback = fn;
    m_volumeUser = user;
}

void CVolumeLine::ReportVolume(int volume)
{
    // -1, an unreadable volume, is never passed on.
    if (m_volumeCallback != nullptr && volume != -1)
        m_volumeCallback(volume, m_volumeUser);
}
