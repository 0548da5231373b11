/*
 * Passes each IV4l2Io call straight to libv4l2, and lets a process-wide pointer replace that
 * system implementation for everything that asks DefaultV4l2Io.
 */
#include "media/devices/V4l2SystemIo.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

std::vector<std::string> CV4l2SystemIo::DeviceNodes()
{
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    // With an error code given, a missing or unreadable /dev yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        // Keeps only names of video followed by digits: a bare video or any name with other
        // characters after it is skipped.
        if (name.rfind("video", 0) != 0 || name.size() == 5)
            continue;
        const std::string number = name.substr(5);
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        found.emplace_back(std::atoi(number.c_str()), entry.path().string());
    }
    // Pairs sort by number first, so video2 comes before video10, which a plain string sort would
    // reverse.
    std::sort(found.begin(), found.end());
    std::vector<std::string> nodes;
    for (auto& f : found)
        nodes.push_back(std::move(f.second));
    return nodes;
}

int CV4l2SystemIo::Open(const std::string& node)
{
    return v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

int CV4l2SystemIo::Close(int fd)
{
    return v4l2_close(fd);
}

int CV4l2SystemIo::Ioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        // Calls interrupted by a signal are retried.
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

void* CV4l2SystemIo::Mmap(std::size_t length, int fd, std::int64_t offset)
{
    return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
}

int CV4l2SystemIo::Munmap(void* address, std::size_t length)
{
    return v4l2_munmap(address, length);
}

CV4l2SystemIo& CV4l2SystemIo::Instance()
{
    static CV4l2SystemIo io;
    return io;
}

namespace {
std::atomic<IV4l2Io*> g_io{nullptr};
}

IV4l2Io& DefaultV4l2Io()
{
    IV4l2Io* io = g_io.load();
    // A null pointer, the initial state or after SetDefaultV4l2Io(nullptr), means the libv4l2
    // instance; a set pointer is stored, not owned, so its object must outlive its use.
    return io ? *io : CV4l2SystemIo::Instance();
}

void SetDefaultV4l2Io(IV4l2Io* io)
{
    g_io.store(io);
}
