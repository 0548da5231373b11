#pragma once
// The screen component's exports used for recording and its playback.

#include "platform/WinTypes.h"

class IScreenPlay;
class IScreenRecorder;

extern "C" {
// Null when this desktop offers no screen to capture.
QV_EXPORT IScreenRecorder* QV_CreateScreenRecorder();
QV_EXPORT void QV_DestroyScreenRecorder(IScreenRecorder* recorder);
// Null only when the object cannot be allocated.
QV_EXPORT IScreenPlay* QV_CreateScreenPlay();
QV_EXPORT void QV_DestroyScreenPlay(IScreenPlay* play);
}
