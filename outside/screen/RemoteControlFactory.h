#pragma once
// Makes screen-sharing sessions over parts of the caller's choice: a synthetic screen and
// a recording injector in tests and headless runs. Freed with QV_DestroyRemoteControl.

#include <functional>
#include <memory>

#include "outside/screen/IInputInjector.h"
#include "outside/screen/IRemoteControl.h"
#include "outside/screen/IScreenSource.h"

// Null only when the object cannot be allocated; either part may be null.
QV_EXPORT IRemoteControl* QV_CreateRemoteControlOn(std::unique_ptr<IScreenSource> source,
                                                   std::unique_ptr<IInputInjector> injector);

// From now on QV_CreateRemoteControl returns what maker makes (an empty maker restores
// the desktop's session); sessions must come from QV_CreateRemoteControlOn.
using RemoteControlMaker = std::function<IRemoteControl*()>;
QV_EXPORT void QV_SetRemoteControlMaker(RemoteControlMaker maker);
