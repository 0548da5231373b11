#pragma once
// Sony EVI cameras: VISCA frames to camera address 1. Zoom in goes towards tele.

#include "client/devices/PTZSerialDriver.h"

class CPTZSonyEVI : public CPTZSerialDriver {
public:
    explicit CPTZSonyEVI(SerialPortMaker ports);
};
