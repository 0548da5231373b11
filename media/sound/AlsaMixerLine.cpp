/*
 * Drives one ALSA simple-mixer element for a chosen device. Open turns the device's list index
 * into a control name, attaches it (falling back to "default"), picks an element and records its
 * volume range and starting state. Volume, Mute and the setters work under m_lock on the caller's
 * thread. With a listener, a watcher thread waits on the mixer's descriptors plus a wake pipe and
 * reports only values that differ from m_seen; setters and Refresh write to the pipe so the
 * changes they cause are reported too.
 */
#include "media/sound/AlsaMixerLine.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <cerrno>
#include <unistd.h>

#include <vector>

#include "common/TraceLog.h"
#include "media/sound/AlsaSoundBackend.h"

namespace {

// Only this channel is read back, while the setters write every channel, so a line whose channels
// differ reports its front-left value.
constexpr snd_mixer_selem_channel_id_t kFirst = SND_MIXER_SCHN_FRONT_LEFT;

bool HasVolume(snd_mixer_elem_t* e, bool source)
{
    return source ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e);
}

// Each preferred name is tried over the whole element list before the next, so "Master" wins over
// an earlier "PCM"; failing all names, the first active element with a volume in that direction is
// used, and nullptr means there is none.
snd_mixer_elem_t* FindElement(snd_mixer_t* mixer, bool source)
{
    const std::vector<const char*> preferred =
        source ? std::vector<const char*>{"Capture"} : std::vector<const char*>{"Master", "PCM"};
    for (const char* name : preferred) {
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e != nullptr; e = snd_mixer_elem_next(e)) {
            if (snd_mixer_selem_is_active(e) && HasVolume(e, source) &&
                std::string(snd_mixer_selem_get_name(e)) == name)
                return e;
        }
    }
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e != nullptr; e = snd_mixer_elem_next(e)) {
        if (snd_mixer_selem_is_active(e) && HasVolume(e, source))
            return e;
    }
    return nullptr;
}

}  // namespace

CAlsaMixerLine::~CAlsaMixerLine()
{
    Close();
}

std::string CAlsaMixerLine::MixerNameOf(const std::string& device)
{
    // "hw:CARD=PCH,DEV=0", "plughw:CARD=PCH,DEV=0", "sysdefault:CARD=PCH" -> "hw:PCH".
    const std::size_t card = device.find("CARD=");
    // The text between "CARD=" and the next comma, or the end, is the card: "hw:CARD=PCH,DEV=0"
    // gives substr(8, 3) = "PCH". A name without "CARD=", such as "default", comes back unchanged
    // and is tried as a control name itself.
    if (card != std::string::npos) {
        const std::size_t end = device.find(',', card);
        return "hw:" + device.substr(card + 5, end == std::string::npos ? std::string::npos : end - card - 5);
    }
    return device;
}

// Each step runs only if the one before returned 0, so rc keeps the first error; m_source must
// already be set, since it chooses which direction's element is searched.
bool CAlsaMixerLine::Attach(const std::string& name)
{
    if (snd_mixer_open(&m_mixer, 0) < 0) {
        m_mixer = nullptr;
        return false;
    }
    // Non-blocking, so pending changes can be taken from any thread without waiting.
    snd_hctl_t* hctl = nullptr;
    int rc = snd_hctl_open(&hctl, name.c_str(), SND_CTL_NONBLOCK);
    if (rc == 0)
        rc = snd_mixer_attach_hctl(m_mixer, hctl);
    if (rc == 0)
        rc = snd_mixer_selem_register(m_mixer, nullptr, nullptr);
    if (rc == 0)
        rc = snd_mixer_load(m_mixer);
    if (rc == 0)
        m_elem = FindElement(m_mixer, m_source);
    // Reached both on an ALSA error (rc < 0, whose text is logged) and on a card that loaded but
    // has no element with a volume in this direction.
    if (m_elem == nullptr) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CAlsaMixerLine::Open>,Could not get component. mixer=%s %s\n",
                        name.c_str(), rc < 0 ? snd_strerror(rc) : "no volume control");
        snd_mixer_close(m_mixer);
        m_mixer = nullptr;
        return false;
    }
    return true;
}

// device indexes the backend's current list for that direction; an index out of range fails before
// the line is touched.
bool CAlsaMixerLine::Open(bool source, int device, Listener listener)
{
    Close();
    CAlsaSoundBackend alsa;
    const std::vector<SoundDeviceInfo> devices = source ? alsa.CaptureDevices() : alsa.PlaybackDevices();
    if (device < 0 || static_cast<std::size_t>(device) >= devices.size()) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CAlsaMixerLine::Open>,Could not open Mixer. device=%d\n", device);
        return false;
    }
    m_source = source;
    const std::string mixer = MixerNameOf(devices[static_cast<std::size_t>(device)].name);
    std::lock_guard<std::mutex> lock(m_lock);
    // A device of its own without a mixer ("null", a plugin) uses the default one.
    if (!Attach(mixer) && (mixer == "default" || !Attach("default")))
        return false;
    long min = 0;
    long max = 0;
    if (source)
        snd_mixer_selem_get_capture_volume_range(m_elem, &min, &max);
    else
        snd_mixer_selem_get_playback_volume_range(m_elem, &min, &max);
    m_min = static_cast<int>(min);
    m_max = static_cast<int>(max);
    m_listener = std::move(listener);
    // The starting state is taken before the watcher runs, so its first comparison reports only
    // later changes.
    m_seen = Read();
    m_open = true;
    m_quit = false;
    // Without a listener, or if the pipe cannot be made, no watcher runs and changes are seen only
    // through Volume and Mute.
    if (m_listener && pipe(m_wakePipe) == 0)
        m_watcher = std::thread(&CAlsaMixerLine::Watch, this);
    return true;
}

// The watcher is joined first, outside m_lock: Wake needs the pipe still open to end its poll, and
// the watcher takes m_lock itself, so joining while holding the lock would never return.
void CAlsaMixerLine::Close()
{
    if (m_watcher.joinable()) {
        m_quit = true;
        Wake();
        m_watcher.join();
    }
    for (int& fd : m_wakePipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_mixer != nullptr)
        snd_mixer_close(m_mixer);
    m_mixer = nullptr;
    m_elem = nullptr;
    m_open = false;
    m_seen = State{};
}

std::string CAlsaMixerLine::ElementName() const
{
    return m_elem != nullptr ? snd_mixer_selem_get_name(m_elem) : "";
}

// Called with m_lock held. A field stays -1 when ALSA cannot read it; an element without a switch
// counts as never muted (0), and mute is 1 when the switch is off.
CAlsaMixerLine::State CAlsaMixerLine::Read()
{
    State state;
    if (m_elem == nullptr)
        return state;
    long volume = 0;
    const int rc = m_source ? snd_mixer_selem_get_capture_volume(m_elem, kFirst, &volume)
                            : snd_mixer_selem_get_playback_volume(m_elem, kFirst, &volume);
    if (rc == 0)
        state.volume = static_cast<int>(volume);
    const bool hasSwitch =
        m_source ? snd_mixer_selem_has_capture_switch(m_elem) : snd_mixer_selem_has_playback_switch(m_elem);
    int on = 1;
    if (!hasSwitch)
        state.mute = 0;
    else if ((m_source ? snd_mixer_selem_get_capture_switch(m_elem, kFirst, &on)
                       : snd_mixer_selem_get_playback_switch(m_elem, kFirst, &on)) == 0)
        state.mute = on ? 0 : 1;
    return state;
}

// One byte makes the watcher's poll return; several wakes before it reads are drained together.
void CAlsaMixerLine::Wake()
{
    const char byte = 1;
    (void)!write(m_wakePipe[1], &byte, 1);
}

void CAlsaMixerLine::OwnChange()
{
    // A mixer does not always tell its own client about a change: report it as any other.
    if (m_watcher.joinable())
        Wake();
}

CAlsaMixerLine::State CAlsaMixerLine::Refresh()
{
    snd_mixer_handle_events(m_mixer);
    const State now = Read();
    // Changes taken here are not seen by the watcher's wait: let it compare again.
    if (m_watcher.joinable() && (now.volume != m_seen.volume || now.mute != m_seen.mute))
        Wake();
    return now;
}

// Each pass rebuilds the poll set under m_lock and then waits unlocked, so callers can use the
// mixer meanwhile; slot 0 is the wake pipe, the rest are the mixer's descriptors.
void CAlsaMixerLine::Watch()
{
    for (;;) {
        std::vector<pollfd> fds(1);
        fds[0] = {m_wakePipe[0], POLLIN, 0};
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const int n = snd_mixer_poll_descriptors_count(m_mixer);
            if (n > 0) {
                fds.resize(1 + static_cast<std::size_t>(n));
                snd_mixer_poll_descriptors(m_mixer, fds.data() + 1, static_cast<unsigned>(n));
            }
        }
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents != 0) {
            char bytes[16];
            (void)!read(m_wakePipe[0], bytes, sizeof bytes);
        }
        // m_quit is looked at only after a wake, which is why Close sets it before calling Wake.
        if (m_quit)
            return;
        State now;
        State before;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            unsigned short revents = 0;
            if (fds.size() > 1)
                snd_mixer_poll_descriptors_revents(m_mixer, fds.data() + 1, static_cast<unsigned>(fds.size() - 1),
                                                   &revents);
            // An error on the mixer's descriptors ends the watcher; later changes then reach no
            // listener until the line is opened again.
            if ((revents & (POLLERR | POLLNVAL | POLLHUP)) != 0) {
                WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CAlsaMixerLine::Watch>,the mixer went away\n");
                return;
            }
            snd_mixer_handle_events(m_mixer);
            now = Read();
            before = m_seen;
            m_seen = now;
        }
        // The listener runs outside m_lock, so it may call Volume or Mute; an unreadable value
        // (-1) is never reported.
        if (now.volume != before.volume && now.volume != -1)
            m_listener(Change::Volume, now.volume);
        if (now.mute != before.mute && now.mute != -1)
            m_listener(Change::Mute, now.mute);
    }
}

// -1 while closed; otherwise pending mixer events are taken first so a change made elsewhere shows
// at once.
int CAlsaMixerLine::Volume()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mixer != nullptr ? Refresh().volume : -1;
}

int CAlsaMixerLine::Mute()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mixer != nullptr ? Refresh().mute : -1;
}

// Only values within the range read at Open are accepted; on success the watcher is woken so the
// listener hears of the change.
bool CAlsaMixerLine::SetVolume(int volume)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_elem == nullptr || volume < m_min || volume > m_max)
        return false;
    const int rc = m_source ? snd_mixer_selem_set_capture_volume_all(m_elem, volume)
                            : snd_mixer_selem_set_playback_volume_all(m_elem, volume);
    if (rc < 0)
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CAlsaMixerLine::SetVolume> Could not set volume(%d) %s\n", volume,
                        snd_strerror(rc));
    else
        OwnChange();
    return rc == 0;
}

// Muting turns the switch off on all channels; a line without a switch cannot be muted and returns
// false.
bool CAlsaMixerLine::SetMute(bool mute)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_elem == nullptr)
        return false;
    const bool hasSwitch =
        m_source ? snd_mixer_selem_has_capture_switch(m_elem) : snd_mixer_selem_has_playback_switch(m_elem);
    if (!hasSwitch)
        return false;
    const int rc = m_source ? snd_mixer_selem_set_capture_switch_all(m_elem, mute ? 0 : 1)
                            : snd_mixer_selem_set_playback_switch_all(m_elem, mute ? 0 : 1);
    if (rc < 0)
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CAlsaMixerLine::SetMute>,Set Mute failed,%s\n", snd_strerror(rc));
    else
        OwnChange();
    return rc == 0;
}
