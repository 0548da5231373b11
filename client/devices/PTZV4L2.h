#pragma once
// A camera that pans, tilts and zooms itself (a UVC camera with those controls), steered
// through its capture's picture controls: speed controls move until Stop sets them to 0;
// cameras with only relative or absolute controls move one step per command (the pad
// repeats a held command every 100 ms). Commands the camera has no control for return 0.

#include <memory>

#include "client/devices/PTZControl.h"
#include "media/video/ICapturePropertySource.h"

class CPTZV4L2 : public CPTZControl {
public:
    explicit CPTZV4L2(std::shared_ptr<ICapturePropertySource> source);
    // True when the camera offers any pan, tilt or zoom control.
    static bool CanSteer(ICapturePropertySource& source);
    int Left() override { return Move(kPan, -1); }
    int Right() override { return Move(kPan, 1); }
    int Up() override { return Move(kTilt, 1); }
    int Down() override { return Move(kTilt, -1); }
    int ZoomIn() override { return Move(kZoom, 1); }
    int ZoomOut() override { return Move(kZoom, -1); }
    void Stop() override;

private:
    enum Axis { kPan, kTilt, kZoom, kAxes };
    int Move(Axis axis, int direction);
    std::shared_ptr<ICapturePropertySource> m_source;
    bool m_moving[kAxes] = {};
};
