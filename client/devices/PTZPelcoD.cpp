/*
 * Builds the fixed Pelco-D frames this driver sends and passes them to CPTZSerialDriver as its
 * command table. MakeFrame gives seven bytes: a 0xFF sync byte, the address byte, two command
 * bytes, two data bytes and a checksum.
 */
#include "client/devices/PTZPelcoD.h"

CPTZSerialDriver::Frame CPTZPelcoD::MakeFrame(std::uint8_t command1, std::uint8_t command2, std::uint8_t data1,
                                              std::uint8_t data2)
{
    Frame frame{0xFF, 0x01, command1, command2, data1, data2, 0};
    // The checksum is the low byte of the sum of bytes 1 to 5, sync excluded: 0x01 + 0x00 + 0x04 +
    // 0x20 + 0x00 gives 0x25.
    frame[6] = static_cast<std::uint8_t>(frame[1] + frame[2] + frame[3] + frame[4] + frame[5]);
    return frame;
}

// The rows follow PTZ_COMMAND order, stop through zoom out. The stop row holds two identical
// frames, and every frame carries address byte 0x01.
CPTZPelcoD::CPTZPelcoD(SerialPortMaker ports)
    : CPTZSerialDriver(std::move(ports), {{
                                             {MakeFrame(0x00, 0x00, 0x00, 0x00), MakeFrame(0x00, 0x00, 0x00, 0x00)},
                                             {MakeFrame(0x00, 0x04, 0x20, 0x00)},
                                             {MakeFrame(0x00, 0x02, 0x20, 0x00)},
                                             {MakeFrame(0x00, 0x08, 0x10, 0x10)},
                                             {MakeFrame(0x00, 0x10, 0x10, 0x10)},
                                             {MakeFrame(0x00, 0x40, 0x0A, 0x0A)},
                                             {MakeFrame(0x00, 0x20, 0x0A, 0x0A)},
                                         }})
{}
