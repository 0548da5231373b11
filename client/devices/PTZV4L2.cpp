/*
 * Steers a camera through its capture controls, trying per axis the speed control, then the
 * relative one, then the absolute one, in kControls order. Each Move reads the control list afresh
 * from the source. A speed move marks its axis in m_moving so that Stop writes 0 to that speed
 * control; relative and absolute moves end on their own.
 */
#include "client/devices/PTZV4L2.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <optional>

namespace {

// Per axis: the continuous (speed) control, the relative one, the absolute one.
constexpr unsigned kControls[3][3] = {
    {V4L2_CID_PAN_SPEED, V4L2_CID_PAN_RELATIVE, V4L2_CID_PAN_ABSOLUTE},
    {V4L2_CID_TILT_SPEED, V4L2_CID_TILT_RELATIVE, V4L2_CID_TILT_ABSOLUTE},
    {V4L2_CID_ZOOM_CONTINUOUS, V4L2_CID_ZOOM_RELATIVE, V4L2_CID_ZOOM_ABSOLUTE},
};

std::optional<CaptureControl> Find(const std::vector<CaptureControl>& controls, unsigned id)
{
    const auto it =
        std::find_if(controls.begin(), controls.end(), [id](const CaptureControl& c) { return c.id == id; });
    if (it == controls.end())
        return std::nullopt;
    return *it;
}

// A tenth of the range, at least the control's own step.
int Stride(const CaptureControl& c, int reach)
{
    // E.g. a reach of 200 with step 1 gives 20; a reach of 5 gives 0 from the division, so the
    // step or 1 wins.
    return std::max({1, c.step, reach / 10});
}

}  // namespace

CPTZV4L2::CPTZV4L2(std::shared_ptr<ICapturePropertySource> source) : m_source(std::move(source)) {}

bool CPTZV4L2::CanSteer(ICapturePropertySource& source)
{
    const std::vector<CaptureControl> controls = source.GetControls();
    for (const auto& axis : kControls)
        for (unsigned id : axis)
            if (Find(controls, id))
                return true;
    return false;
}

int CPTZV4L2::Move(Axis axis, int direction)
{
    if (m_source == nullptr)
        return 0;
    const std::vector<CaptureControl> controls = m_source->GetControls();
    if (const auto speed = Find(controls, kControls[axis][0])) {
        // reach is the room in the move's direction: the maximum going up, the negated minimum
        // going down. E.g. a range of -10..10 with step 1 gives stride 1 and a speed of ±5.
        const int reach = direction > 0 ? speed->maximum : -speed->minimum;
        const int value = direction * std::max(1, std::min(reach, Stride(*speed, reach) * 5));
        if (!m_source->SetControl(speed->id, value))
            return 0;
        m_moving[axis] = true;
        return 1;
    }
    if (const auto relative = Find(controls, kControls[axis][1])) {
        const int reach = direction > 0 ? relative->maximum : -relative->minimum;
        return m_source->SetControl(relative->id, direction * std::min(reach, Stride(*relative, reach)));
    }
    if (const auto absolute = Find(controls, kControls[axis][2])) {
        const int step = Stride(*absolute, absolute->maximum - absolute->minimum) / 2;
        const int value = std::clamp(absolute->value + direction * step, absolute->minimum, absolute->maximum);
        // 0 when clamping leaves the value unchanged, so the caller learns the axis is at its end.
        return value == absolute->value ? 0 : m_source->SetControl(absolute->id, value);
    }
    return 0;
}

void CPTZV4L2::Stop()
{
    for (int axis = 0; axis < kAxes; ++axis) {
        if (m_moving[axis] && m_source)
            m_source->SetControl(kControls[axis][0], 0);
        m_moving[axis] = false;
    }
}
