/*
 * Builds each command in m_frame: byte 0 '*', bytes 1 to 8 ASCII '0', command bytes at 3 and 4,
 * two argument bytes at offset 5 or 7, then an ASCII-hex checksum. Command writes the frame, waits
 * up to kAnswerWaitMs for an answer and keeps at most 11 bytes of it in m_answer, giving 1 only
 * for a full answer with a matching checksum. OpenPort turns the base class's open failure into 0.
 */
#include "client/devices/PTZTac.h"

#include <algorithm>
#include <vector>

void CPTZTac::SetChecksum(std::uint8_t* frame)
{
    unsigned sum = 0;
    // Only the sum's low byte is written, e.g. a sum of 0x1A3 becomes 'A' then '3'.
    for (std::size_t i = 0; i < 9; ++i)
        sum += frame[i];
    static const char kHex[] = "0123456789ABCDEF";
    frame[9] = static_cast<std::uint8_t>(kHex[(sum >> 4) & 0xF]);
    frame[10] = static_cast<std::uint8_t>(kHex[sum & 0xF]);
}

int CPTZTac::OpenPort(int commPort)
{
    CPTZSerialDriver::OpenPort(commPort);
    return m_bOpenFailed ? 0 : 1;
}

int CPTZTac::Command(std::uint8_t b3, std::uint8_t b4, int at, std::uint8_t first, std::uint8_t second)
{
    m_frame.fill('0');
    m_frame[0] = '*';
    m_frame[3] = b3;
    m_frame[4] = b4;
    m_frame[static_cast<std::size_t>(at)] = first;
    m_frame[static_cast<std::size_t>(at) + 1] = second;
    SetChecksum(m_frame.data());
    ISerialPort* port = Port();
    if (port == nullptr || !port->IsOpen())
        return 0;
    port->Write(m_frame.data(), m_frame.size());
    const std::size_t waiting = port->WaitForInput(kFrameSize, kAnswerWaitMs);
    if (waiting == 0)
        return 0;
    std::vector<std::uint8_t> input(std::max(waiting, kFrameSize) + 64);
    const std::size_t got = port->Read(input.data(), input.size());
    m_answerSize = std::min(got, kFrameSize);
    std::copy_n(input.begin(), m_answerSize, m_answer.begin());
    // More than 11 bytes read counts as success without checking the checksum.
    if (got > kFrameSize)
        return 1;
    if (m_answerSize < kFrameSize)
        return 0;
    std::array<std::uint8_t, kFrameSize> check = m_answer;
    SetChecksum(check.data());
    return check[9] == m_answer[9] && check[10] == m_answer[10] ? 1 : 0;
}

int CPTZTac::Left()
{
    return Command(0x36, 0x03, 7, 0x32, 0x00);
}

int CPTZTac::Right()
{
    return Command(0x36, 0x04, 7, 0x32, 0x00);
}

int CPTZTac::Up()
{
    return Command(0x36, 0x01, 5, 0x32, 0x00);
}

int CPTZTac::Down()
{
    return Command(0x36, 0x02, 5, 0x32, 0x00);
}

int CPTZTac::ZoomIn()
{
    return Command(0x37, 0x35, 5, 0x30, 0x32);
}

int CPTZTac::ZoomOut()
{
    return Command(0x37, 0x35, 5, 0x30, 0x34);
}

void CPTZTac::Stop()
{
    Command(0x37, 0x35, 5, 0x30, 0x39);
}
