/*
 * Sends Canon VC-C50i frames and reads and drops whatever answer is waiting after each. A movement
 * sends two setup frames, marks its kind (pan/tilt or zoom) as moving and sends the direction
 * frame. Stop sends a stop frame for each running kind, then a closing frame, and clears both
 * flags.
 */
#include "client/devices/PTZVCC50i.h"

#include <array>

void CPTZVCC50i::SendFrame(std::uint8_t group, std::uint8_t code)
{
    const std::array<std::uint8_t, 7> frame{0xFF, 0x30, 0x30, 0x00, group, code, 0xEF};
    Send(frame.data(), frame.size());
    if (ISerialPort* port = Port(); port && port->IsOpen()) {
        std::array<std::uint8_t, 64> answer{};
        port->Read(answer.data(), answer.size());
    }
}

int CPTZVCC50i::Move(bool& moving, std::uint8_t group, std::uint8_t direction)
{
    if (moving)
        return 0;
    SendFrame(0x90, 0x30);
    SendFrame(0xA0, 0x31);
    moving = true;
    SendFrame(group, direction);
    return 1;
}

int CPTZVCC50i::Left()
{
    return Move(m_bPanTiltMoving, 0x53, 0x32);
}

int CPTZVCC50i::Right()
{
    return Move(m_bPanTiltMoving, 0x53, 0x31);
}

int CPTZVCC50i::Up()
{
    return Move(m_bPanTiltMoving, 0x53, 0x33);
}

int CPTZVCC50i::Down()
{
    return Move(m_bPanTiltMoving, 0x53, 0x34);
}

int CPTZVCC50i::ZoomIn()
{
    return Move(m_bZoomMoving, 0xA2, 0x32);
}

int CPTZVCC50i::ZoomOut()
{
    return Move(m_bZoomMoving, 0xA2, 0x31);
}

void CPTZVCC50i::Stop()
{
    if (m_bPanTiltMoving)
        SendFrame(0x53, 0x30);
    if (m_bZoomMoving)
        SendFrame(0xA2, 0x30);
    // The closing frame goes out even when nothing was moving.
    SendFrame(0x90, 0x31);
    m_bPanTiltMoving = false;
    m_bZoomMoving = false;
}
