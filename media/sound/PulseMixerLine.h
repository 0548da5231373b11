#pragma once
// The volume and mute of one source or sink of the sound server, the device picked by
// its index in the device list. Reads answer from what the server last said: its
// subscription tells of every change (ours, another program's, pactl's), which is then
// asked for without waiting, so a read never waits on the server (the level control
// reads at every 20 ms frame). Changes are handed to the listener on a thread of this
// object's own, with no lock of ours held.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "media/sound/ISoundMixerLine.h"
#include "media/sound/PulseConnection.h"

class CPulseMixerLine : public ISoundMixerLine {
public:
    static constexpr int kMinVolume = 0;
    static constexpr int kMaxVolume = static_cast<int>(PA_VOLUME_NORM);

    CPulseMixerLine() = default;
    ~CPulseMixerLine() override;
    CPulseMixerLine(const CPulseMixerLine&) = delete;
    CPulseMixerLine& operator=(const CPulseMixerLine&) = delete;

    bool Open(bool source, int device, Listener listener) override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    int MinVolume() const override { return kMinVolume; }
    int MaxVolume() const override { return kMaxVolume; }
    int Volume() override;
    bool SetVolume(int volume) override;
    int Mute() override;
    bool SetMute(bool mute) override;

private:
    struct State {
        int volume = -1;
        int mute = -1;
    };
    State Current();  // -1s when it cannot be read
    void Remember(Change change, int value);
    void OnEvent(pa_subscription_event_type_t type, std::uint32_t index);
    void OnInfo(const pa_cvolume& volume, int mute);
    template <typename Info>
    static void OnChangeReply(pa_context*, const Info* info, int eol, void* user);
    void Deliver();

    CPulseConnection m_pulse;
    bool m_open = false;
    bool m_source = false;
    std::uint32_t m_index = PA_INVALID_INDEX;
    std::uint8_t m_channels = 1;
    Listener m_listener;

    std::mutex m_lock;  // the queue, the state reads give and the last state reported
    std::condition_variable m_wake;
    std::deque<std::pair<Change, int>> m_queue;
    State m_current;
    State m_seen;
    bool m_quit = false;
    std::thread m_dispatcher;
};
