/*
 * Maps device values to slider positions 0..kPictureScaleMax and back, in 64-bit arithmetic with
 * rounding to nearest so wide ranges cannot overflow.
 */
#include "client/devices/PictureControlScale.h"

#include <linux/videodev2.h>

#include <algorithm>

bool IsSliderControl(const CaptureControl& control)
{
    return control.type == V4L2_CTRL_TYPE_INTEGER && control.maximum > control.minimum;
}

bool IsSwitchControl(const CaptureControl& control)
{
    return control.type == V4L2_CTRL_TYPE_BOOLEAN;
}

int ScaleOfValue(const CaptureControl& control, int value)
{
    const long long span = static_cast<long long>(control.maximum) - control.minimum;
    if (span <= 0)
        return 0;
    const long long offset = std::clamp<long long>(static_cast<long long>(value) - control.minimum, 0, span);
    // E.g. range 0..255 and value 128: (128*50 + 127) / 255 = 25.
    return static_cast<int>((offset * kPictureScaleMax + span / 2) / span);
}

int ValueOfScale(const CaptureControl& control, int position)
{
    const long long span = static_cast<long long>(control.maximum) - control.minimum;
    if (span <= 0)
        return control.minimum;
    position = std::clamp(position, 0, kPictureScaleMax);
    long long offset = (span * position + kPictureScaleMax / 2) / kPictureScaleMax;
    const long long step = control.step > 0 ? control.step : 1;
    // Rounds to the nearest multiple of step from minimum, stepping back once if that passes
    // maximum. E.g. span 10, step 4, position 50: offset 10, rounded to 12, then 8.
    offset = (offset + step / 2) / step * step;
    if (offset > span)
        offset -= step;
    return static_cast<int>(control.minimum + std::max<long long>(offset, 0));
}
