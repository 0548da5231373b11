#pragma once
// Videotrec PWT cameras: 7-byte frames.

#include "client/devices/PTZSerialDriver.h"

class CPTZVideotrecPWT : public CPTZSerialDriver {
public:
    explicit CPTZVideotrecPWT(SerialPortMaker ports) : CPTZSerialDriver(std::move(ports)) {}
    int Left() override;
    int Right() override;
    int Up() override;
    int Down() override;
    int ZoomIn() override;
    int ZoomOut() override;
    void Stop() override;
};
