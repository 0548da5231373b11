#pragma once
// Makes a screen recorder over a source of the caller's choice (a synthetic screen in
// tests and headless runs); it is freed with QV_DestroyScreenRecorder like any other.

#include <memory>

#include "outside/screen/IScreenSource.h"
#include "outside/screen/ScreenRecorder.h"
#include "platform/Clock.h"

// Null when source is null. The clock drives the key-picture interval and must outlive
// the recorder.
QV_EXPORT IScreenRecorder* QV_CreateScreenRecorderOn(std::unique_ptr<IScreenSource> source, qv::IClock& clock,
                                                     CScreenRecorder::Pace pace = CScreenRecorder::Pace::Timer);
