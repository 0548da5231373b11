#pragma once
// The screen component's exports used for recording and its playback.

#include "platform/WinTypes.h"

class IScreenRecorder;

extern "C" {
// Null when this desktop offers no screen to capture.
QV_EXPORT IScreenRecorder* QV_CreateScreenRecorder();
QV_EXPORT void QV_DestroyScreenRecorder(IScreenRecorder* recorder);
}
