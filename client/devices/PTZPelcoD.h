#pragma once
// Pelco-D cameras at address 1: 7-byte frames whose last byte is the sum of bytes 1 to 5.
// Zoom in goes towards wide on these cameras; Stop is sent twice.

#include "client/devices/PTZSerialDriver.h"

class CPTZPelcoD : public CPTZSerialDriver {
public:
    explicit CPTZPelcoD(SerialPortMaker ports);
    // The frame for address 1 with its checksum.
    static Frame MakeFrame(std::uint8_t command1, std::uint8_t command2, std::uint8_t data1, std::uint8_t data2);
};
