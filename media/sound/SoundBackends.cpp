/*
 * Picks the process's sound backend and holds it. CreateSoundBackend reads QV_SOUND on every call
 * and builds a new backend; DefaultSoundBackend returns an installed backend when there is one,
 * otherwise creates one on first use and keeps it. SetDefaultSoundBackend swaps in a backend the
 * caller owns. g_lock guards both pointers.
 */
#include "media/sound/SoundBackends.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "common/TraceLog.h"
#include "media/sound/AlsaSoundBackend.h"
#include "media/sound/NullSoundBackend.h"
#include "media/sound/PulseSoundBackend.h"
#include "media/sound/WavSoundBackend.h"

namespace {

std::mutex g_lock;
std::unique_ptr<ISoundBackend> g_owned;
ISoundBackend* g_installed = nullptr;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::unique_ptr<ISoundBackend> CreateSoundBackend()
{
    const std::string choice = Env("QV_SOUND");
    if (choice == "null")
        return std::make_unique<CNullSoundBackend>();
    if (choice == "wav")
        return std::make_unique<CWavSoundBackend>(Env("QV_SOUND_CAPTURE_WAV"), Env("QV_SOUND_PLAYBACK_WAV"));
    // Any choice but "alsa", unset or unknown ones included, probes the server: QV_SOUND=xyz with
    // a server answering gives pulse, while "pulse" skips the probe.
    if (choice == "pulse" || (choice != "alsa" && CPulseSoundBackend::ServerAnswers()))
        return std::make_unique<CPulseSoundBackend>();
    WriteTraceLevel(TRACE_LEVEL_INFO, "<CreateSoundBackend>,no sound server answers, using ALSA\r\n");
    return std::make_unique<CAlsaSoundBackend>();
}

ISoundBackend& DefaultSoundBackend()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_installed != nullptr)
        return *g_installed;
    if (!g_owned)
        g_owned = CreateSoundBackend();
    return *g_owned;
}

void SetDefaultSoundBackend(ISoundBackend* backend)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_installed = backend;
    // Clearing drops the owned backend too, so the next DefaultSoundBackend reads QV_SOUND again;
    // installing one leaves the owned backend alive but unused.
    if (backend == nullptr)
        g_owned.reset();
}
