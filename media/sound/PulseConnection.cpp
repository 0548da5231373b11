/*
 * Connects to a PulseAudio server through a threaded main loop and runs requests on it
 * synchronously. Connect starts the loop and, holding the loop lock, waits until the context is
 * ready or has failed. Later calls take the lock, start an operation and let Complete wait for it.
 * Callbacks on the loop thread only collect results and signal the loop, which wakes the waiting
 * caller.
 */
#include "media/sound/PulseConnection.h"

namespace {

void OnContextState(pa_context*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

struct ListRequest {
    pa_threaded_mainloop* loop;
    std::vector<SoundDeviceInfo>* out;
};

void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* user)
{
    CPulseConnection::InCallback marked(context);
    auto* request = static_cast<ListRequest*>(user);
    // Sources that monitor a sink are skipped. A missing description falls back to the name.
    if (eol == 0 && info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX)
        request->out->push_back({info->name, info->description ? info->description : info->name});
    if (eol != 0)
        pa_threaded_mainloop_signal(request->loop, 0);
}

void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* user)
{
    CPulseConnection::InCallback marked(context);
    auto* request = static_cast<ListRequest*>(user);
    if (eol == 0 && info != nullptr)
        request->out->push_back({info->name, info->description ? info->description : info->name});
    if (eol != 0)
        pa_threaded_mainloop_signal(request->loop, 0);
}

}  // namespace

CPulseConnection::~CPulseConnection()
{
    Close();
}

bool CPulseConnection::Connect(const char* clientName, std::string& error, const char* server)
{
    Close();
    m_loop = pa_threaded_mainloop_new();
    if (m_loop == nullptr) {
        error = "cannot create a PulseAudio main loop";
        return false;
    }
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), clientName);
    if (m_context == nullptr) {
        error = "cannot create a PulseAudio context";
        Close();
        return false;
    }
    pa_context_set_state_callback(m_context, OnContextState, m_loop);
    // With PA_CONTEXT_NOAUTOSPAWN no server is spawned when none is running.
    if (pa_context_connect(m_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = pa_strerror(pa_context_errno(m_context));
        Close();
        return false;
    }
    // The lock is taken before the loop thread starts, so reading the state and entering Wait
    // cannot miss a state change that falls between them.
    Lock();
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        Unlock();
        error = "cannot start the PulseAudio main loop";
        Close();
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        // A failed or terminated state ends the wait with the server's error.
        if (!PA_CONTEXT_IS_GOOD(state)) {
            error = pa_strerror(pa_context_errno(m_context));
            Unlock();
            Close();
            return false;
        }
        Wait();
    }
    Unlock();
    return true;
}

void CPulseConnection::Close()
{
    // The loop thread is stopped before the context is released and its state callback cleared, so
    // no callback runs on a context being freed.
    if (m_loop != nullptr)
        pa_threaded_mainloop_stop(m_loop);
    if (m_context != nullptr) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop != nullptr) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

bool CPulseConnection::ContextGood()
{
    return m_context != nullptr && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
}

std::string CPulseConnection::LastError()
{
    if (m_context == nullptr)
        return "not connected";
    const int code = pa_context_errno(m_context);
    // An error code of 0 means the server gave none, so a broken context is reported as a lost
    // connection.
    return code != 0 ? pa_strerror(code) : "connection to the sound server lost";
}

bool CPulseConnection::Complete(pa_operation* op)
{
    if (op == nullptr)
        return false;
    // The operation's own state change wakes us: a signal from its result callback
    // comes before the state reads done.
    pa_operation_set_state_callback(
        op, [](pa_operation*, void* loop) { SignalLoop(static_cast<pa_threaded_mainloop*>(loop)); }, m_loop);
    // The wait also stops when the context goes bad, so a dropped connection cannot keep the
    // caller waiting; the result is then false.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && ContextGood())
        Wait();
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

bool CPulseConnection::ListDevices(bool sources, std::vector<SoundDeviceInfo>& out)
{
    out.clear();
    ListRequest request{m_loop, &out};
    Lock();
    pa_operation* op = sources ? pa_context_get_source_info_list(m_context, OnSourceInfo, &request)
                               : pa_context_get_sink_info_list(m_context, OnSinkInfo, &request);
    const bool done = Complete(op);
    Unlock();
    return done;
}
