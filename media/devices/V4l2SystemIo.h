#pragma once
// The system's video devices through libv4l2: /dev/video* in number order.

#include "media/devices/IV4l2Io.h"

class CV4l2SystemIo final : public IV4l2Io {
public:
    std::vector<std::string> DeviceNodes() override;
    int Open(const std::string& node) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Mmap(std::size_t length, int fd, std::int64_t offset) override;
    int Munmap(void* address, std::size_t length) override;

    static CV4l2SystemIo& Instance();
};
