/*
 * Makes the port through the maker and reopens it when a new COM number in 1..4 arrives. Each
 * command writes its table frames in order, skipped while no port is open, and returns 1 whatever
 * happens.
 */
#include "client/devices/PTZSerialDriver.h"

int CPTZSerialDriver::Create()
{
    if (m_makePort)
        m_port = m_makePort();
    return m_port ? 1 : 0;
}

int CPTZSerialDriver::OpenPort(int commPort)
{
    if (commPort == m_nPort || commPort < 1 || commPort > 4)
        return 1;
    m_nPort = commPort;
    m_bOpenFailed = false;
    if (m_port == nullptr)
        return 1;
    if (m_port->IsOpen())
        m_port->Close();
    m_bOpenFailed = !m_port->Open(commPort);
    return 1;
}

int CPTZSerialDriver::SendCommand(std::uint8_t command)
{
    if (command < m_table.size())
        for (const Frame& frame : m_table[command])
            Send(frame.data(), frame.size());
    return 1;
}

void CPTZSerialDriver::Send(const std::uint8_t* frame, std::size_t size)
{
    if (m_port && m_port->IsOpen())
        m_port->Write(frame, size);
}
