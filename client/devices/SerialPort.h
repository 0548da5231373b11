#pragma once
// The system's serial port for COMn: /dev/ttyS(n-1), raw, 9600 8N1 (QV_SERIAL_DEVICE_DIR
// replaces /dev for a test rig).

#include <string>

#include "client/devices/ISerialPort.h"

class CSerialPort : public ISerialPort {
public:
    ~CSerialPort() override;
    bool Open(int port) override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    bool Write(const std::uint8_t* data, std::size_t size) override;
    std::size_t WaitForInput(std::size_t count, int timeoutMs) override;
    std::size_t Read(std::uint8_t* data, std::size_t size) override;

    static std::string DevicePath(int port);

private:
    int m_fd = -1;
};
