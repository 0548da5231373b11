#pragma once
// The volume and mute of a device on ALSA's simple mixer, where no sound server runs.
// The device's card (its "CARD=" name, else the device name itself, else "default")
// gives the mixer; the line is "Master", then "PCM", then the first element with a
// playback volume, and "Capture", then the first element with a capture volume, for a
// capture device. Mute is the line's switch turned off. Changes made elsewhere are read
// on a thread of the line's own that waits on the mixer's descriptors.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "media/sound/ISoundMixerLine.h"

typedef struct _snd_mixer snd_mixer_t;
typedef struct _snd_mixer_elem snd_mixer_elem_t;

class CAlsaMixerLine : public ISoundMixerLine {
public:
    CAlsaMixerLine() = default;
    ~CAlsaMixerLine() override;
    CAlsaMixerLine(const CAlsaMixerLine&) = delete;
    CAlsaMixerLine& operator=(const CAlsaMixerLine&) = delete;

    bool Open(bool source, int device, Listener listener) override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    int MinVolume() const override { return m_min; }
    int MaxVolume() const override { return m_max; }
    int Volume() override;
    bool SetVolume(int volume) override;
    int Mute() override;
    bool SetMute(bool mute) override;

    // The mixer (control device) name a device name lives on.
    static std::string MixerNameOf(const std::string& device);
    // The element the line uses, "" while closed.
    std::string ElementName() const;

private:
    struct State {
        int volume = -1;
        int mute = -1;
    };
    bool Attach(const std::string& mixer);
    State Read();     // m_lock held
    State Refresh();  // m_lock held: takes pending changes first
    void Wake();
    void OwnChange();
    void Watch();

    std::mutex m_lock;  // the mixer handle
    snd_mixer_t* m_mixer = nullptr;
    snd_mixer_elem_t* m_elem = nullptr;
    bool m_open = false;
    bool m_source = false;
    int m_min = 0;
    int m_max = 0;
    Listener m_listener;
    State m_seen;
    std::atomic<bool> m_quit{false};
    int m_wakePipe[2] = {-1, -1};
    std::thread m_watcher;
};
