// The screen component's exports: recorders are made and freed here, inside the library.

#include "outside/screen/QV_Screen.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "outside/screen/ScreenPlay.h"
#include "outside/screen/ScreenRecorderFactory.h"
#include "outside/screen/X11ScreenSource.h"

IScreenRecorder* QV_CreateScreenRecorderOn(std::unique_ptr<IScreenSource> source, qv::IClock& clock,
                                           CScreenRecorder::Pace pace)
{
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
    // Only X11 is captured. In a Wayland session Xwayland's root window shows none of the
    // native windows, so a recording would be black: no recorder rather than that.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if ((wayland != nullptr && *wayland != '\0') || (session != nullptr && std::strcmp(session, "wayland") == 0))
        return nullptr;
    try {
        return QV_CreateScreenRecorderOn(CX11ScreenSource::Open(), qv::SystemClock::Instance());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" QV_EXPORT void QV_DestroyScreenRecorder(IScreenRecorder* recorder)
{
    delete static_cast<CScreenRecorder*>(recorder);
}

extern "C" QV_EXPORT IScreenPlay* QV_CreateScreenPlay()
{
    return new (std::nothrow) CScreenPlay;
}

extern "C" QV_EXPORT void QV_DestroyScreenPlay(IScreenPlay* play)
{
    delete static_cast<CScreenPlay*>(play);
}
