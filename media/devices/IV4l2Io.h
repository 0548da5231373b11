#pragma once
// The boundary between the capture code and video device files: open, ioctl, mmap,
// close, and the list of device nodes. The system backend goes through libv4l2 (which
// also turns MJPEG-only cameras into raw frames); tests put a fake device layer here.
//
// Every descriptor Open returns is a real, pollable file descriptor: readable when a
// frame can be dequeued, readable or in error when the device has gone. Calls follow
// the system calls' conventions (-1 and errno). Callable from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IV4l2Io {
public:
    virtual ~IV4l2Io() = default;
    // Device nodes to look at, in the order devices are listed.
    virtual std::vector<std::string> DeviceNodes() = 0;
    virtual int Open(const std::string& node) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    // MAP_FAILED on failure.
    virtual void* Mmap(std::size_t length, int fd, std::int64_t offset) = 0;
    virtual int Munmap(void* address, std::size_t length) = 0;
};

// The process-wide device layer (the system's unless a test installs another).
IV4l2Io& DefaultV4l2Io();
void SetDefaultV4l2Io(IV4l2Io* io);  // nullptr restores the system's
