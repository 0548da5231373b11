#pragma once
// Common part of the drivers that steer a camera over a serial port: the port is made by
// Create and opened by OpenPort; frames are written as they are, errors ignored. Drivers
// whose commands are fixed frames give them as a table, one list of frames per command.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/devices/PTZControl.h"

class CPTZSerialDriver : public CPTZControl {
public:
    using Frame = std::vector<std::uint8_t>;
    // Indexed by PTZ_COMMAND.
    using FrameTable = std::array<std::vector<Frame>, 7>;

    CPTZSerialDriver(SerialPortMaker ports, FrameTable table = {})
        : m_makePort(std::move(ports)), m_table(std::move(table))
    {}
    int Create() override;
    // A port equal to the open one, or outside 1..4, changes nothing.
    int OpenPort(int commPort) override;
    ISerialPort* Port() const { return m_port.get(); }

    int Left() override { return SendCommand(PTZ_LEFT); }
    int Right() override { return SendCommand(PTZ_RIGHT); }
    int Up() override { return SendCommand(PTZ_UP); }
    int Down() override { return SendCommand(PTZ_DOWN); }
    int ZoomIn() override { return SendCommand(PTZ_ZOOM_IN); }
    int ZoomOut() override { return SendCommand(PTZ_ZOOM_OUT); }
    void Stop() override { SendCommand(PTZ_STOP); }

protected:
    // Writes the command's frames from the table; 1.
    int SendCommand(std::uint8_t command);
    void Send(const std::uint8_t* frame, std::size_t size);
    // Set when the last open failed (TAC reports it).
    bool m_bOpenFailed = false;

private:
    SerialPortMaker m_makePort;
    std::unique_ptr<ISerialPort> m_port;
    FrameTable m_table;
};
