#pragma once
// A device file layer of in-process devices (CV4l2VirtualDevice): the test-pattern camera
// and the fake devices of tests. Each node names a factory; a node whose factory hands
// back one shared device is one device, a node whose factory makes a new device per
// open (the test pattern) can be opened by several captures at once. Thread-safe.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "media/devices/IV4l2Io.h"
#include "media/devices/V4l2VirtualDevice.h"

class CV4l2VirtualIo final : public IV4l2Io {
public:
    using Factory = std::function<std::shared_ptr<CV4l2VirtualDevice>()>;

    void AddDevice(const std::string& node, Factory factory);
    // One device object behind the node.
    void AddDevice(const std::string& node, std::shared_ptr<CV4l2VirtualDevice> device);
    void RemoveDevice(const std::string& node);

    std::vector<std::string> DeviceNodes() override;
    int Open(const std::string& node) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Mmap(std::size_t length, int fd, std::int64_t offset) override;
    int Munmap(void* address, std::size_t length) override;

private:
    std::shared_ptr<CV4l2VirtualDevice> Find(int fd);

    std::mutex m_lock;
    std::vector<std::pair<std::string, Factory>> m_nodes;       // m_lock
    std::map<int, std::shared_ptr<CV4l2VirtualDevice>> m_open;  // m_lock
};
