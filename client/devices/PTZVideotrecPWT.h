#pragma once
// Videotrec PWT cameras: 7-byte frames.

#include "client/devices/PTZSerialDriver.h"

class CPTZVideotrecPWT : public CPTZSerialDriver {
public:
    explicit CPTZVideotrecPWT(SerialPortMaker ports);
};
