#pragma once
// The sound system the audio devices use unless they are given one. Chosen once per
// process from QV_SOUND: "null", "wav" (QV_SOUND_CAPTURE_WAV is played as the
// microphone, QV_SOUND_PLAYBACK_WAV is written), "pulse", "alsa"; unset, the sound server
// when one answers, otherwise ALSA.

#include <memory>

#include "media/sound/ISoundBackend.h"

std::unique_ptr<ISoundBackend> CreateSoundBackend();
ISoundBackend& DefaultSoundBackend();
// Installs a backend for the process (nullptr: choose again as above); not while
// devices run. The caller keeps ownership.
void SetDefaultSoundBackend(ISoundBackend* backend);
