#pragma once
// Pelco-D cameras at address 1: 7-byte frames whose last byte is the sum of bytes 1 to 5.
// Zoom in goes towards wide on these cameras.

#include <array>

#include "client/devices/PTZSerialDriver.h"

class CPTZPelcoD : public CPTZSerialDriver {
public:
    explicit CPTZPelcoD(SerialPortMaker ports) : CPTZSerialDriver(std::move(ports)) {}
    int Left() override;
    int Right() override;
    int Up() override;
    int Down() override;
    int ZoomIn() override;
    int ZoomOut() override;
    void Stop() override;

private:
    int SendFrame(std::uint8_t command1, std::uint8_t command2, std::uint8_t data1, std::uint8_t data2);
};
