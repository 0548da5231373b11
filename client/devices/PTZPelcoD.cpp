#include "client/devices/PTZPelcoD.h"

int CPTZPelcoD::SendFrame(std::uint8_t command1, std::uint8_t command2, std::uint8_t data1, std::uint8_t data2)
{
    std::array<std::uint8_t, 7> frame{0xFF, 0x01, command1, command2, data1, data2, 0};
    frame[6] = static_cast<std::uint8_t>(frame[1] + frame[2] + frame[3] + frame[4] + frame[5]);
    Send(frame.data(), frame.size());
    return 1;
}

int CPTZPelcoD::Left()
{
    return SendFrame(0x00, 0x04, 0x20, 0x00);
}

int CPTZPelcoD::Right()
{
    return SendFrame(0x00, 0x02, 0x20, 0x00);
}

int CPTZPelcoD::Up()
{
    return SendFrame(0x00, 0x08, 0x10, 0x10);
}

int CPTZPelcoD::Down()
{
    return SendFrame(0x00, 0x10, 0x10, 0x10);
}

int CPTZPelcoD::ZoomIn()
{
    return SendFrame(0x00, 0x40, 0x0A, 0x0A);
}

int CPTZPelcoD::ZoomOut()
{
    return SendFrame(0x00, 0x20, 0x0A, 0x0A);
}

void CPTZPelcoD::Stop()
{
    SendFrame(0x00, 0x00, 0x00, 0x00);
    SendFrame(0x00, 0x00, 0x00, 0x00);
}
