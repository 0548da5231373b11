#pragma once
// A serial port as the camera drivers use it: COM1..COM4 at 9600 baud, 8 data bits, no
// parity, one stop bit. The system's ports stand behind it in the program, a fake in tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class ISerialPort {
public:
    virtual ~ISerialPort() = default;
    // Port 1..4; true when open.
    virtual bool Open(int port) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Writes the bytes; errors are the caller's to ignore.
    virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
    // Waits up to timeoutMs for count bytes to be waiting; the number waiting.
    virtual std::size_t WaitForInput(std::size_t count, int timeoutMs) = 0;
    // Reads what is waiting, at most size bytes.
    virtual std::size_t Read(std::uint8_t* data, std::size_t size) = 0;
};

using SerialPortMaker = std::function<std::unique_ptr<ISerialPort>()>;
