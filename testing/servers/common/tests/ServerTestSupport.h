#pragma once
// What the reference servers' tests share: raw loopback sockets, the descriptors and
// threads of this process, and clients that misbehave.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace servertest {

inline int CountEntries(const char* folder)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

inline int OpenDescriptors()
{
    return CountEntries("/proc/self/fd");
}

inline int Threads()
{
    return CountEntries("/proc/self/task");
}

// How often part occurs in text.
inline int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Polls the condition until it holds or limitMs pass; the condition's last value.
inline bool Eventually(const std::function<bool()>& condition, int limitMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A socket connected to 127.0.0.1:port; -1 on failure. A small receive buffer makes a
// peer that stops reading fill up soon.
inline int ConnectRaw(std::uint16_t port, int receiveBuffer = 0)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// count connections that each send one garbage frame (half a length no frame may have,
// half a whole frame of noise) and end their side. Each waits until the server ends its
// side too; at the end this process must be back to `descriptors` open. Connections go
// in batches that the listen backlog holds.
inline ::testing::AssertionResult ConnectWithGarbage(std::uint16_t port, int count, int descriptors)
{
    constexpr int kBatch = 32;
    std::mt19937 rng(11);
    for (int first = 0; first < count; first += kBatch) {
        std::vector<int> batch;
        auto fail = [&batch](int i, const char* what) {
            for (int fd : batch)
                if (fd >= 0)
                    close(fd);
            return ::testing::AssertionFailure() << "connection " << i << ": " << what;
        };
        for (int i = first; i < count && i < first + kBatch; ++i) {
            const int fd = ConnectRaw(port);
            if (fd < 0)
                return fail(i, "cannot connect");
            batch.push_back(fd);
            std::vector<std::uint8_t> frame;
            if (i % 2 == 0) {
                frame = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
            } else {
                frame = {12, 0, 0, 0};
                for (int k = 0; k < 12; ++k)
                    frame.push_back(static_cast<std::uint8_t>(rng()));
            }
            if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
                return fail(i, "cannot send");
            shutdown(fd, SHUT_WR);
        }
        for (std::size_t k = 0; k < batch.size(); ++k) {
            pollfd ended{batch[k], POLLIN, 0};
            std::uint8_t byte;
            const bool answered = poll(&ended, 1, 20000) == 1 && recv(batch[k], &byte, 1, 0) <= 0;
            close(batch[k]);
            batch[k] = -1;
            if (!answered)
                return fail(first + static_cast<int>(k), "the server kept it open");
        }
    }
    if (!Eventually([&] { return OpenDescriptors() <= descriptors; }, 60000))
        return ::testing::AssertionFailure()
               << OpenDescriptors() << " descriptors open at the end, " << descriptors << " before";
    return ::testing::AssertionSuccess();
}

// count connections that say nothing and stay open until the returned descriptors are
// closed (CloseAll); empty when one cannot connect.
inline std::vector<int> ConnectIdle(std::uint16_t port, int count)
{
    std::vector<int> idle;
    for (int i = 0; i < count; ++i) {
        const int fd = ConnectRaw(port);
        if (fd < 0) {
            for (int open : idle)
                close(open);
            return {};
        }
        idle.push_back(fd);
    }
    return idle;
}

inline void CloseAll(std::vector<int>& fds)
{
    for (int fd : fds)
        close(fd);
    fds.clear();
}

// A socket connected to 127.0.0.1:port from another loopback address (127.0.0.x), as
// a second host would be; -1 on failure.
inline int ConnectFrom(const char* source, std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Takes every free descriptor of this process but `spare` (under a lowered limit, so
// there are few), so that the server's next accept fails; gives them back as asked
// and all at End or when it goes. A server's session that ends inside the squeeze meets
// the sanitizer's first checks of its thread's and its objects' types, which need a
// pipe: squeezed they fail and report a valid object as one of an invalid type. End it
// before the connections made inside it close.
class DescriptorSqueeze {
public:
    explicit DescriptorSqueeze(int spare)
    {
        // The sanitizer's first check of a virtual call through a type needs a pipe of its
        // own; squeezed it would fail. Warm up the ones the servers make then: the trace
        // log's clock, and letting go of a message their send queues share.
        qv::DefaultClock().WallSeconds();
        std::make_shared<const std::vector<std::uint8_t>>().reset();
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit low = m_saved;
        low.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + 32);
        setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(fd);
        Release(spare);
    }
    ~DescriptorSqueeze() { End(); }
    DescriptorSqueeze(const DescriptorSqueeze&) = delete;
    DescriptorSqueeze& operator=(const DescriptorSqueeze&) = delete;

    // Every descriptor back, and the limit as it was.
    void End()
    {
        Release(static_cast<int>(m_taken.size()));
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    void Release(int count)
    {
        for (; count > 0 && !m_taken.empty(); --count) {
            close(m_taken.back());
            m_taken.pop_back();
        }
    }

private:
    rlimit m_saved{};
    std::vector<int> m_taken;
};

// Collects what this process writes to stderr while it lives (the whole of it goes on
// to stderr at the end). A thread reads the pipe, so a line shows a moment after it was
// written: wait for it.
class StderrCapture {
public:
    StderrCapture()
    {
        if (pipe2(m_pipe, O_CLOEXEC) != 0)
            return;
        m_saved = dup(STDERR_FILENO);
        dup2(m_pipe[1], STDERR_FILENO);
        m_reader = std::thread([this] {
            char buffer[4096];
            ssize_t n;
            while ((n = read(m_pipe[0], buffer, sizeof buffer)) > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_text.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    ~StderrCapture()
    {
        if (m_saved < 0)
            return;
        dup2(m_saved, STDERR_FILENO);
        close(m_pipe[1]);  // the reader sees the end
        m_reader.join();
        close(m_pipe[0]);
        close(m_saved);
        const std::string text = Text();
        (void)!write(STDERR_FILENO, text.data(), text.size());
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string Text()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    int Count(const std::string& part) { return CountOf(Text(), part); }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::string m_text;
};

}  // namespace servertest
