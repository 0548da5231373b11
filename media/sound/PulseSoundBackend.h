#pragma once
// The PulseAudio client API as the sound system: sources and sinks by name, one
// connection per stream so a server restarted between runs is found again by the
// next open, and a stream that fails when its server goes away.

#include <string>

#include "media/sound/ListedSoundBackend.h"

class CPulseSoundBackend : public CListedSoundBackend {
public:
    // How playback streams ask the server to buffer: Lean (the default) lets its device
    // sleep 5 ms between wake-ups; Floor, as asked before, held the device at its latency
    // floor of half a millisecond (QV_SOUND_FLOOR_ATTRS=1, which the sound benchmark compares).
    enum class Buffering { Lean, Floor };

    // server: the server's address; empty for PULSE_SERVER or the default.
    explicit CPulseSoundBackend(std::string server = {}, Buffering buffering = BufferingFromEnvironment())
        : m_server(std::move(server)), m_buffering(buffering)
    {}
    const char* Name() const override { return "pulse"; }

    static Buffering BufferingFromEnvironment();

    // true when a sound server answers.
    static bool ServerAnswers();

protected:
    std::vector<SoundDeviceInfo> List(bool capture) override;
    std::unique_ptr<ISoundStream> OpenNamed(bool capture, const std::string& name, int rate,
                                            std::string& error) override;

private:
    const char* Server() const { return m_server.empty() ? nullptr : m_server.c_str(); }
    std::string m_server;
    Buffering m_buffering;
};
