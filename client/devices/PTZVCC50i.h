#pragma once
// Canon VC-C50i cameras: 7-byte frames; a movement is bracketed by start frames, and Stop
// ends whichever movement runs. A second movement of the same kind before Stop is refused.

#include "client/devices/PTZSerialDriver.h"

class CPTZVCC50i : public CPTZSerialDriver {
public:
    explicit CPTZVCC50i(SerialPortMaker ports) : CPTZSerialDriver(std::move(ports)) {}
    int Left() override;
    int Right() override;
    int Up() override;
    int Down() override;
    int ZoomIn() override;
    int ZoomOut() override;
    void Stop() override;

private:
    int Move(bool& moving, std::uint8_t group, std::uint8_t direction);
    // Writes a frame FF 30 30 00 group code EF and drops the camera's answer.
    void SendFrame(std::uint8_t group, std::uint8_t code);
    bool m_bPanTiltMoving = false;
    bool m_bZoomMoving = false;
};
