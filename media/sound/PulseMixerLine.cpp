/*
 * Follows and sets the volume and mute of one PulseAudio source or sink over a connection of its
 * own. Open maps the device index to a name, looks up the server index and channel count, seeds
 * the cached state and subscribes to changes. Each event then asks for fresh info, and OnInfo
 * updates the cache and queues changes for a dispatcher thread, which calls the listener outside
 * the lock. Reads return the cache; setters wait for the server and record the new value only on
 * success.
 */
#include "media/sound/PulseMixerLine.h"

#include <functional>
#include <vector>

#include "common/TraceLog.h"

namespace {

// A change of ours, remembered when the server has taken it: in order with the server's
// other answers, so an older one cannot come after it.
struct Setting {
    std::function<void()> remember;
    // Called on the loop thread with user pointing at the Setting on the setter's stack.
    static void OnDone(pa_context* context, int success, void* user)
    {
        CPulseConnection::InCallback marked(context);
        if (success)
            static_cast<Setting*>(user)->remember();
    }
};

}  // namespace

// The reply to the query OnEvent sends. Only the call that carries an item passes volume and mute
// on; the end-of-list call does nothing.
template <typename Info>
void CPulseMixerLine::OnChangeReply(pa_context*, const Info* info, int eol, void* user)
{
    if (eol == 0 && info != nullptr)
        static_cast<CPulseMixerLine*>(user)->OnInfo(info->volume, info->mute ? 1 : 0);
}

CPulseMixerLine::~CPulseMixerLine()
{
    Close();
}

bool CPulseMixerLine::Open(bool source, int device, Listener listener)
{
    Close();
    std::string error;
    if (!m_pulse.Connect("Quvelan mixer", error)) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CPulseMixerLine::Open>,Could not open Mixer. %s\n", error.c_str());
        return false;
    }
    std::vector<SoundDeviceInfo> devices;
    // A failed listing and an index outside the list both fail Open and drop the connection.
    if (!m_pulse.ListDevices(source, devices) || device < 0 || static_cast<std::size_t>(device) >= devices.size()) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CPulseMixerLine::Open>,Could not get component. device=%d\n", device);
        m_pulse.Close();
        return false;
    }
    const std::string name = devices[static_cast<std::size_t>(device)].name;
    m_source = source;
    m_listener = std::move(listener);

    m_pulse.Lock();
    // The device's server index and channels, then changes of sources or sinks.
    struct Found {
        std::uint32_t index = PA_INVALID_INDEX;
        std::uint8_t channels = 1;
        pa_cvolume volume{};
        int mute = 0;
    } found;
    auto onSource = [](pa_context* context, const pa_source_info* i, int eol, void* user) {
        CPulseConnection::InCallback marked(context);
        if (eol == 0 && i != nullptr)
            *static_cast<Found*>(user) = {i->index, i->volume.channels, i->volume, i->mute ? 1 : 0};
    };
    auto onSink = [](pa_context* context, const pa_sink_info* i, int eol, void* user) {
        CPulseConnection::InCallback marked(context);
        if (eol == 0 && i != nullptr)
            *static_cast<Found*>(user) = {i->index, i->volume.channels, i->volume, i->mute ? 1 : 0};
    };
    m_pulse.Complete(source ? pa_context_get_source_info_by_name(m_pulse.Context(), name.c_str(), onSource, &found)
                            : pa_context_get_sink_info_by_name(m_pulse.Context(), name.c_str(), onSink, &found));
    // A name no longer on the server leaves index PA_INVALID_INDEX, which fails Open below.
    m_index = found.index;
    m_channels = found.channels;
    bool ok = m_index != PA_INVALID_INDEX;
    if (ok) {
        std::lock_guard<std::mutex> lock(m_lock);
        // The loudest channel stands for the volume. m_seen and m_current start equal, so the
        // first change event reports only what differs from this.
        m_seen = {static_cast<int>(pa_cvolume_max(&found.volume)), found.mute};
        m_current = m_seen;
    }
    // Changes are followed with or without a listener: they keep what reads give.
    if (ok) {
        pa_context_set_subscribe_callback(
            m_pulse.Context(),
            [](pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* user) {
                CPulseConnection::InCallback marked(context);
                static_cast<CPulseMixerLine*>(user)->OnEvent(type, index);
            },
            this);
        // Only events for the device's kind are subscribed; OnEvent then filters them by server
        // index.
        ok = m_pulse.Complete(pa_context_subscribe(
            m_pulse.Context(), source ? PA_SUBSCRIPTION_MASK_SOURCE : PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
    }
    m_pulse.Unlock();
    if (!ok) {
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CPulseMixerLine::Open>,Could not get component. %s\n",
                        m_pulse.LastError().c_str());
        m_pulse.Close();
        return false;
    }
    m_quit = false;
    // Open before the dispatcher starts: a listener it calls may read the volume at once.
    m_open = true;
    m_dispatcher = std::thread(&CPulseMixerLine::Deliver, this);
    return true;
}

void CPulseMixerLine::Close()
{
    // The dispatcher first: a callback may still be asking the server for the volume.
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // m_quit is set under m_lock, so Deliver cannot miss it between its check and its wait.
        m_quit = true;
        m_wake.notify_all();
    }
    if (m_dispatcher.joinable())
        m_dispatcher.join();
    if (m_pulse.Loop() != nullptr) {
        m_pulse.Lock();
        // The subscribe callback is cleared under the loop lock before the connection closes, so
        // no later event reaches this object.
        pa_context_set_subscribe_callback(m_pulse.Context(), nullptr, nullptr);
        m_pulse.Unlock();
        m_pulse.Close();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.clear();
    m_seen = State{};
    m_current = State{};
    m_open = false;
}

void CPulseMixerLine::OnEvent(pa_subscription_event_type_t type, std::uint32_t index)
{
    // On the server connection's thread, loop locked: ask for the new state, answer later.
    if (index != m_index)
        return;
    // A removed device resets the cache, so Volume and Mute read the default State.
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_current = State{};  // the device is gone: nothing to read
        return;
    }
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE)
        return;
    // The answer arrives later in OnChangeReply. The operation is released at once because this
    // runs on the loop thread, which cannot wait for its own reply while holding the lock.
    pa_operation* op =
        m_source ? pa_context_get_source_info_by_index(m_pulse.Context(), index, OnChangeReply<pa_source_info>, this)
                 : pa_context_get_sink_info_by_index(m_pulse.Context(), index, OnChangeReply<pa_sink_info>, this);
    if (op != nullptr)
        pa_operation_unref(op);
}

void CPulseMixerLine::OnInfo(const pa_cvolume& volume, int mute)
{
    const int level = static_cast<int>(pa_cvolume_max(&volume));
    std::lock_guard<std::mutex> lock(m_lock);
    // The cache is updated even without a listener. Changes are queued against m_seen, the state
    // last reported. For example, with m_seen {40000, 0}, a reply of {40000, 1} queues only (Mute,
    // 1).
    m_current = {level, mute};
    if (!m_listener)
        return;
    if (level != m_seen.volume)
        m_queue.emplace_back(Change::Volume, level);
    if (mute != m_seen.mute)
        m_queue.emplace_back(Change::Mute, mute);
    m_seen = m_current;
    m_wake.notify_all();
}

void CPulseMixerLine::Deliver()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        // Sleeps until a change is queued or Close sets m_quit. Changes still pending at quit are
        // dropped.
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        const auto change = m_queue.front();
        m_queue.pop_front();
        // The lock is released around the listener call, so the listener may call Volume, Mute or
        // the setters without deadlocking on m_lock.
        lock.unlock();
        if (m_listener)
            m_listener(change.first, change.second);
        lock.lock();
    }
}

CPulseMixerLine::State CPulseMixerLine::Current()
{
    if (!m_open)
        return State{};
    // Only whether the connection still stands is asked, of our side of it.
    m_pulse.Lock();
    const bool good = m_pulse.ContextGood();
    m_pulse.Unlock();
    if (!good)
        return State{};
    std::lock_guard<std::mutex> lock(m_lock);
    return m_current;
}

int CPulseMixerLine::Volume()
{
    return Current().volume;
}

int CPulseMixerLine::Mute()
{
    return Current().mute;
}

bool CPulseMixerLine::SetVolume(int volume)
{
    // Values outside kMinVolume..kMaxVolume are refused before the server is asked. Every channel
    // is then set to the same level.
    if (!m_open || volume < kMinVolume || volume > kMaxVolume)
        return false;
    pa_cvolume v;
    pa_cvolume_set(&v, m_channels, static_cast<pa_volume_t>(volume));
    // remember runs from Setting::OnDone only when the server reports success, so a refused change
    // leaves the cache as it was.
    Setting setting{[this, volume] { Remember(Change::Volume, volume); }};
    m_pulse.Lock();
    const bool ok = m_pulse.Complete(
        m_source ? pa_context_set_source_volume_by_index(m_pulse.Context(), m_index, &v, Setting::OnDone, &setting)
                 : pa_context_set_sink_volume_by_index(m_pulse.Context(), m_index, &v, Setting::OnDone, &setting));
    m_pulse.Unlock();
    return ok;
}

bool CPulseMixerLine::SetMute(bool mute)
{
    if (!m_open)
        return false;
    Setting setting{[this, mute] { Remember(Change::Mute, mute ? 1 : 0); }};
    m_pulse.Lock();
    const bool ok = m_pulse.Complete(
        m_source ? pa_context_set_source_mute_by_index(m_pulse.Context(), m_index, mute, Setting::OnDone, &setting)
                 : pa_context_set_sink_mute_by_index(m_pulse.Context(), m_index, mute, Setting::OnDone, &setting));
    m_pulse.Unlock();
    return ok;
}

// Only m_current changes, not m_seen, so OnInfo still compares the server's next report with what
// the listener was last told.
void CPulseMixerLine::Remember(Change change, int value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    (change == Change::Volume ? m_current.volume : m_current.mute) = value;
}
