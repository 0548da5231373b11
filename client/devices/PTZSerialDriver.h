#pragma once
// Common part of the drivers that steer a camera over a serial port: the port is made by
// Create and opened by OpenPort; frames are written as they are, errors ignored.

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "client/devices/PTZControl.h"

class CPTZSerialDriver : public CPTZControl {
public:
    explicit CPTZSerialDriver(SerialPortMaker ports) : m_makePort(std::move(ports)) {}
    int Create() override;
    // A port equal to the open one, or outside 1..4, changes nothing.
    int OpenPort(int commPort) override;
    ISerialPort* Port() const { return m_port.get(); }

protected:
    void Send(std::initializer_list<std::uint8_t> frame);
    void Send(const std::uint8_t* frame, std::size_t size);
    // Set when the last open failed (TAC reports it).
    bool m_bOpenFailed = false;

private:
    SerialPortMaker m_makePort;
    std::unique_ptr<ISerialPort> m_port;
};
