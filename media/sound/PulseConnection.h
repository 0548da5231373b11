#pragma once
// One connection to the PulseAudio server (PULSE_SERVER or the default): a threaded
// mainloop and a context, ready once Connect returns true. Every call on the context
// is made with the loop locked (Lock/Unlock); the loop's callbacks only signal.

#include <functional>
#include <string>
#include <vector>

#include <pulse/pulseaudio.h>

#include "common/TsanAnnotations.h"
#include "media/sound/ISoundBackend.h"

class CPulseConnection {
public:
    CPulseConnection() = default;
    ~CPulseConnection();
    CPulseConnection(const CPulseConnection&) = delete;
    CPulseConnection& operator=(const CPulseConnection&) = delete;

    // server: the server's address, or nullptr for PULSE_SERVER or the default.
    bool Connect(const char* clientName, std::string& error, const char* server = nullptr);
    void Close();

    pa_threaded_mainloop* Loop() { return m_loop; }
    pa_context* Context() { return m_context; }
    // The loop's lock is the library's own, unseen by ThreadSanitizer: marked for it, with
    // the context as the key the loop's callbacks know (InCallback).
    void Lock()
    {
        pa_threaded_mainloop_lock(m_loop);
        qv::TsanAcquire(m_context);
    }
    void Unlock()
    {
        qv::TsanRelease(m_context);
        pa_threaded_mainloop_unlock(m_loop);
    }
    void Wait()
    {
        qv::TsanRelease(m_context);
        pa_threaded_mainloop_wait(m_loop);
        qv::TsanAcquire(m_context);
    }
    void Signal() { pa_threaded_mainloop_signal(m_loop, 0); }
    bool ContextGood();
    std::string LastError();

    // Runs an operation (loop locked) to its end; false when the connection broke.
    bool Complete(pa_operation* op);

    // The server's sources (monitors of sinks left out) or sinks, in the server's order.
    bool ListDevices(bool sources, std::vector<SoundDeviceInfo>& out);

    // Called by the loop when an operation's callback fires (for Complete).
    static void SignalLoop(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

    // Held by a callback of the loop that touches our memory: the loop holds its lock there.
    class InCallback {
    public:
        explicit InCallback(pa_context* context) : m_context(context) { qv::TsanAcquire(context); }
        ~InCallback() { qv::TsanRelease(m_context); }
        InCallback(const InCallback&) = delete;
        InCallback& operator=(const InCallback&) = delete;

    private:
        [[maybe_unused]] pa_context* m_context;
    };

private:
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};
