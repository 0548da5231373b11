#pragma once
// What a conversion reaches outside its document, as the kernel tells it: connections made
// to a loopback port that stands in for the network, and opens of a planted file that stands
// in for the user's files.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace doccorpus {

// A loopback port that answers nothing; the kernel queues each connection as it is made,
// so the count read afterwards misses none.
class LoopbackServer {
public:
    LoopbackServer()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(m_fd, 64) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
    }
    ~LoopbackServer()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    int Port() const { return m_port; }
    // Connections made so far.
    int Connections()
    {
        int c;
        while ((c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            close(c);
            ++m_connections;
        }
        return m_connections;
    }

private:
    int m_fd = -1;
    int m_port = 0;
    int m_connections = 0;
};

// The opens and reads of one name in a folder.
class OpenWatch {
public:
    OpenWatch(const std::string& folder, std::string name) : m_name(std::move(name))
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_watch = inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool Watching() const { return m_fd >= 0 && m_watch >= 0; }
    // Opens seen so far; -1 when the kernel dropped events (nothing can be said then).
    int Opens()
    {
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_Q_OVERFLOW)
                    m_overflow = true;
                if (e->len > 0 && m_name == e->name)
                    ++m_opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return m_overflow ? -1 : m_opens;
    }

private:
    std::string m_name;
    int m_fd = -1;
    int m_watch = -1;
    int m_opens = 0;
    bool m_overflow = false;
};

// What strace wrote (-o folder/prefix.pid) of the opens of a name: the opens it saw
// succeed, and in *tried all it saw tried (in a jail the file is not there to be opened);
// *traced the opens of any name. The trace files are removed.
inline int TracedOpens(const std::string& folder, const std::string& prefix, const std::string& name, int* tried,
                       int* traced)
{
    int opened = 0;
    *tried = 0;
    *traced = 0;
    std::vector<std::filesystem::path> traces;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (!e.path().filename().string().starts_with(prefix))
            continue;
        traces.push_back(e.path());
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) {
            const bool open = line.find("open") != std::string::npos;
            *traced += open ? 1 : 0;
            if (!open || line.find(name) == std::string::npos)
                continue;
            ++*tried;
            const std::size_t result = line.rfind(" = ");
            opened += result != std::string::npos && line.compare(result, 4, " = -") != 0 ? 1 : 0;
        }
    }
    for (const auto& trace : traces)
        std::filesystem::remove(trace);
    return opened;
}

}  // namespace doccorpus
