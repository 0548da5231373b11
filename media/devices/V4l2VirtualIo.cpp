/*
 * Maps node names to device factories and open handles to device objects, with both tables guarded
 * by m_lock. Open finds the node's factory, asks the resulting device for a handle and records the
 * handle in m_open. Ioctl and Mmap look a handle up and forward to its device, and Close removes
 * it before calling CloseHandle. The device calls OpenHandle, CloseHandle, Ioctl and Map run after
 * the lock is released, but factories run while it is held.
 */
#include "media/devices/V4l2VirtualIo.h"

#include <sys/mman.h>

#include <cerrno>

void CV4l2VirtualIo::AddDevice(const std::string& node, Factory factory)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_nodes.emplace_back(node, std::move(factory));
}

void CV4l2VirtualIo::AddDevice(const std::string& node, std::shared_ptr<CV4l2VirtualDevice> device)
{
    // The factory captures the shared pointer, so each open of this node returns the same object,
    // kept alive while the node stays registered.
    AddDevice(node, Factory([device] { return device; }));
}

void CV4l2VirtualIo::RemoveDevice(const std::string& node)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Removes every entry with this name, while devices already open stay reachable through
    // m_open.
    std::erase_if(m_nodes, [&](const auto& n) { return n.first == node; });
}

std::vector<std::string> CV4l2VirtualIo::DeviceNodes()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> nodes;
    for (const auto& n : m_nodes)
        nodes.push_back(n.first);
    return nodes;
}

int CV4l2VirtualIo::Open(const std::string& node)
{
    std::shared_ptr<CV4l2VirtualDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // There is no break, so if a name was added twice each matching factory runs and the last
        // one's device is used.
        for (const auto& n : m_nodes)
            if (n.first == node)
                device = n.second();
    }
    if (!device) {
        errno = ENOENT;
        return -1;
    }
    // A negative handle returns -1 without this layer setting errno or recording anything.
    const int fd = device->OpenHandle();
    if (fd < 0)
        return -1;
    std::lock_guard<std::mutex> lock(m_lock);
    // Keyed by the handle the device chose, so an existing entry with the same handle would be
    // replaced.
    m_open[fd] = std::move(device);
    return fd;
}

std::shared_ptr<CV4l2VirtualDevice> CV4l2VirtualIo::Find(int fd)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_open.find(fd);
    return it == m_open.end() ? nullptr : it->second;
}

int CV4l2VirtualIo::Close(int fd)
{
    std::shared_ptr<CV4l2VirtualDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_open.find(fd);
        if (it == m_open.end()) {
            errno = EBADF;
            return -1;
        }
        // The entry is taken out under the lock, and CloseHandle runs only after the lock is
        // released.
        device = std::move(it->second);
        m_open.erase(it);
    }
    device->CloseHandle();
    return 0;
}

int CV4l2VirtualIo::Ioctl(int fd, unsigned long request, void* arg)
{
    auto device = Find(fd);
    if (!device) {
        errno = EBADF;
        return -1;
    }
    return device->Ioctl(request, arg);
}

void* CV4l2VirtualIo::Mmap(std::size_t length, int fd, std::int64_t offset)
{
    auto device = Find(fd);
    void* p = device ? device->Map(length, offset) : nullptr;
    if (!device)
        errno = EBADF;
    // An unknown handle and a null Map result both become MAP_FAILED, mmap's error value, but
    // errno is set here only for the unknown handle.
    return p ? p : MAP_FAILED;
}

int CV4l2VirtualIo::Munmap(void*, std::size_t)
{
    return 0;
}
