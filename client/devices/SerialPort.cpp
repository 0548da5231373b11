/*
 * Wraps a POSIX tty descriptor. Open closes any earlier descriptor, opens the device nonblocking
 * and sets raw 9600 8N1. Write loops over partial writes, WaitForInput polls the queued byte count
 * and Read returns what one read call gives. m_fd is -1 while closed, and every I/O call then
 * returns false or 0.
 */
#include "client/devices/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

CSerialPort::~CSerialPort()
{
    Close();
}

std::string CSerialPort::DevicePath(int port)
{
    const char* dir = std::getenv("QV_SERIAL_DEVICE_DIR");
    // COM1 maps to ttyS0 and COM4 to ttyS3.
    return std::string(dir && *dir ? dir : "/dev") + "/ttyS" + std::to_string(port - 1);
}

bool CSerialPort::Open(int port)
{
    Close();
    if (port < 1 || port > 4)
        return false;
    const int fd = ::open(DevicePath(port).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios tio{};
    // If the attributes cannot be read, the port stays open with its current settings.
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    m_fd = fd;
    return true;
}

void CSerialPort::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CSerialPort::Write(const std::uint8_t* data, std::size_t size)
{
    if (m_fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{m_fd, POLLOUT, 0};
        // EAGAIN, EINTR or a zero-byte write wait up to 200 ms for room. Any other error or a
        // timeout gives up, perhaps after part of the data went out.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (::poll(&p, 1, 200) <= 0)
            return false;
    }
    return true;
}

std::size_t CSerialPort::WaitForInput(std::size_t count, int timeoutMs)
{
    if (m_fd < 0)
        return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0)
            waiting = 0;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        // At the timeout the count is returned even if fewer bytes than asked have come; the count
        // is checked about every 2 ms.
        if (static_cast<std::size_t>(waiting) >= count || left <= 0)
            return static_cast<std::size_t>(waiting);
        ::usleep(2000);
    }
}

std::size_t CSerialPort::Read(std::uint8_t* data, std::size_t size)
{
    if (m_fd < 0)
        return 0;
    const ssize_t n = ::read(m_fd, data, size);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}
