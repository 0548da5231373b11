// The screen component's exports: recorders are made and freed here, inside the library.

#include "outside/screen/QV_Screen.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "outside/screen/RemoteControl.h"
#include "outside/screen/RemoteControlFactory.h"
#include "outside/screen/ScreenPlay.h"
#include "outside/screen/ScreenRecorderFactory.h"
#include "outside/screen/X11ScreenSource.h"
#include "outside/screen/XTestInjector.h"

namespace {
// Guards g_maker, since QV_SetRemoteControlMaker and QV_CreateRemoteControl may be called from
// different threads.
std::mutex g_makerLock;
// Empty unless set; once set, QV_CreateRemoteControl returns whatever it makes instead of building
// an X11 session.
RemoteControlMaker g_maker;

bool IsWayland()
{
    // Only X11 is captured. In a Wayland session Xwayland's root window shows none of the
    // native windows, so a recording would be black: no recorder rather than that.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An unset or empty WAYLAND_DISPLAY, with XDG_SESSION_TYPE unset or other than "wayland",
    // counts as X11.
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return (wayland != nullptr && *wayland != '\0') || (session != nullptr && std::strcmp(session, "wayland") == 0);
}
}  // namespace

IScreenRecorder* QV_CreateScreenRecorderOn(std::unique_ptr<IScreenSource> source, qv::IClock& clock,
                                           CScreenRecorder::Pace pace)
{
    // A null source, such as Open gives when it finds no display, becomes a null recorder.
    if (!source)
        return nullptr;
    try {
        return new CScreenRecorder(std::move(source), clock, pace);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" QV_EXPORT IScreenRecorder* QV_CreateScreenRecorder()
{
    if (IsWayland())
        return nullptr;
    try {
        return QV_CreateScreenRecorderOn(CX11ScreenSource::Open(), qv::SystemClock::Instance());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" QV_EXPORT void QV_DestroyScreenRecorder(IScreenRecorder* recorder)
{
    // The destructor is protected and non-virtual in the interface, so the pointer is cast back to
    // the type that was made; deleting null does nothing.
    delete static_cast<CScreenRecorder*>(recorder);
}

extern "C" QV_EXPORT IScreenPlay* QV_CreateScreenPlay()
{
    // Failed allocation gives null here rather than an exception.
    return new (std::nothrow) CScreenPlay;
}

extern "C" QV_EXPORT void QV_DestroyScreenPlay(IScreenPlay* play)
{
    delete static_cast<CScreenPlay*>(play);
}

IRemoteControl* QV_CreateRemoteControlOn(std::unique_ptr<IScreenSource> source,
                                         std::unique_ptr<IInputInjector> injector)
{
    try {
        // Either part may be null; StartSend then returns FALSE without a source.
        return new CRemoteControl(std::move(source), std::move(injector));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void QV_SetRemoteControlMaker(RemoteControlMaker maker)
{
    std::lock_guard<std::mutex> lock(g_makerLock);
    g_maker = std::move(maker);
}

extern "C" QV_EXPORT IRemoteControl* QV_CreateRemoteControl()
{
    {
        std::lock_guard<std::mutex> lock(g_makerLock);
        // The maker runs under the lock, so a concurrent QV_SetRemoteControlMaker waits for it to
        // return.
        if (g_maker)
            return g_maker();
    }
    try {
        // Without an X11 screen the session can still view; it sends nothing then.
        std::unique_ptr<IScreenSource> source;
        std::unique_ptr<IInputInjector> injector;
        // Under Wayland both stay null and the session can only view.
        if (!IsWayland()) {
            source = CX11ScreenSource::Open();
            injector = CXTestInjector::Open();
        }
        return QV_CreateRemoteControlOn(std::move(source), std::move(injector));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" QV_EXPORT void QV_DestroyRemoteControl(IRemoteControl* control)
{
    // Cast back for the same reason as QV_DestroyScreenRecorder.
    delete static_cast<CRemoteControl*>(control);
}
