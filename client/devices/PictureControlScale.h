#pragma once
// A device control on the property page's 0..50 scale: slider positions and device values
// mapped both ways over the control's range, device values snapped to its step.

#include "media/devices/DSCapture.h"

constexpr int kPictureScaleMax = 50;

// The controls a page shows: integers as sliders, booleans as check boxes; menus,
// buttons and the rest stay with the device.
bool IsSliderControl(const CaptureControl& control);
bool IsSwitchControl(const CaptureControl& control);

int ScaleOfValue(const CaptureControl& control, int value);
int ValueOfScale(const CaptureControl& control, int position);
