#pragma once
// The screen component's exports: screen sharing, recording and its playback.

#include "platform/WinTypes.h"

class IRemoteControl;
class IScreenPlay;
class IScreenRecorder;

extern "C" {
// A screen-sharing session: it sends the X display's screen and plays a viewer's input
// with XTest there; without a display it can still view. Null only when the object
// cannot be allocated.
QV_EXPORT IRemoteControl* QV_CreateRemoteControl();
QV_EXPORT void QV_DestroyRemoteControl(IRemoteControl* control);
// Null when this desktop offers no screen to capture.
QV_EXPORT IScreenRecorder* QV_CreateScreenRecorder();
QV_EXPORT void QV_DestroyScreenRecorder(IScreenRecorder* recorder);
// Null only when the object cannot be allocated.
QV_EXPORT IScreenPlay* QV_CreateScreenPlay();
QV_EXPORT void QV_DestroyScreenPlay(IScreenPlay* play);
}
