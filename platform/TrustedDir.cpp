#include "platform/TrustedDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

namespace qv {

namespace {

// Links followed in one walk before it gives up, as the kernel's own limit.
constexpr int kMaxLinks = 40;

bool TrustedOwner(uid_t owner)
{
    return owner == 0 || owner == geteuid();
}

bool OthersMayWrite(const struct stat& st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Why the folder is not trusted on the way to the data folder (last: the data folder
// itself); empty when it is.
std::string Distrust(const struct stat& st, bool last)
{
    if (!S_ISDIR(st.st_mode))
        return "is not a folder";
    if (last ? st.st_uid != geteuid() : !TrustedOwner(st.st_uid))
        return "belongs to user " + std::to_string(st.st_uid);
    if (OthersMayWrite(st) && (last || (st.st_mode & S_ISVTX) == 0))
        return "may be written by other users";
    return {};
}

std::deque<std::string> Split(const std::string& path)
{
    std::deque<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

bool OnlyDots(const std::deque<std::string>& names)
{
    for (const std::string& name : names)
        if (name != ".")
            return false;
    return true;
}

// The folders of a walk from '/', each held open (O_PATH) with its status.
class Walk {
public:
    ~Walk()
    {
        while (!m_fds.empty())
            Up();
    }
    bool Start()
    {
        const int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 && Push(fd, "");
    }
    bool Push(int fd, const std::string& name)
    {
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            close(fd);
            return false;
        }
        m_fds.push_back(fd);
        m_stats.push_back(st);
        m_names.push_back(name);
        return true;
    }
    void Up()
    {
        close(m_fds.back());
        m_fds.pop_back();
        m_stats.pop_back();
        m_names.pop_back();
    }
    std::size_t Depth() const { return m_fds.size(); }
    int Fd() const { return m_fds.back(); }
    const struct stat& Status() const { return m_stats.back(); }
    // The folder walked so far, or the entry name in it, as "/a/b/" text.
    std::string Text(const std::string& name = {}) const
    {
        std::string text;
        for (const std::string& folder : m_names)
            text += folder + "/";
        return name.empty() ? text : text + name + "/";
    }

private:
    std::vector<int> m_fds;
    std::vector<struct stat> m_stats;
    std::vector<std::string> m_names;
};

}  // namespace

TrustedDir::~TrustedDir()
{
    if (m_fd >= 0)
        close(m_fd);
}

TrustedDir::TrustedDir(TrustedDir&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

TrustedDir& TrustedDir::operator=(TrustedDir&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool TrustedDir::Open(const std::string& path, std::string& why)
{
    *this = TrustedDir();
    if (path.empty() || path[0] != '/') {
        why = path + " is not an absolute path";
        return false;
    }
    Walk walk;
    if (!walk.Start()) {
        why = std::string("/ cannot be opened: ") + std::strerror(errno);
        return false;
    }
    if (std::string reason = Distrust(walk.Status(), false); !reason.empty()) {
        why = "/ " + reason;
        return false;
    }
    std::deque<std::string> todo = Split(path);
    int links = 0;
    while (!todo.empty()) {
        const std::string name = todo.front();
        todo.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            if (walk.Depth() > 1)
                walk.Up();
            continue;
        }
        const bool last = OnlyDots(todo);
        struct stat st {};
        if (fstatat(walk.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                why = walk.Text(name) + " cannot be reached: " + std::strerror(errno);
                return false;
            }
            // Missing: made here, in a folder already trusted, and then checked as any other.
            if ((mkdirat(walk.Fd(), name.c_str(), 0700) != 0 && errno != EEXIST) ||
                fstatat(walk.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                why = walk.Text(name) + " cannot be made: " + std::strerror(errno);
                return false;
            }
        }
        if (S_ISLNK(st.st_mode) && !last) {
            const struct stat& folder = walk.Status();
            if ((folder.st_mode & S_ISVTX) != 0 && OthersMayWrite(folder) && !TrustedOwner(st.st_uid)) {
                why = walk.Text(name) + " is a link that belongs to user " + std::to_string(st.st_uid);
                return false;
            }
            char target[PATH_MAX];
            const ssize_t n = readlinkat(walk.Fd(), name.c_str(), target, sizeof target);
            if (n <= 0 || n == static_cast<ssize_t>(sizeof target) || ++links > kMaxLinks) {
                why = walk.Text(name) + " is a link that cannot be followed";
                return false;
            }
            const std::string to(target, static_cast<std::size_t>(n));
            if (to[0] == '/')
                while (walk.Depth() > 1)
                    walk.Up();
            const std::deque<std::string> names = Split(to);
            todo.insert(todo.begin(), names.begin(), names.end());
            continue;
        }
        const int fd = openat(walk.Fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || !walk.Push(fd, name)) {
            why = walk.Text(name) + " is not a folder";
            return false;
        }
        if (std::string reason = Distrust(walk.Status(), last); !reason.empty()) {
            why = walk.Text() + " " + reason;
            return false;
        }
    }
    if (walk.Depth() < 2) {
        why = "/ is no folder of the user's own";
        return false;
    }
    m_fd = openat(walk.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        why = walk.Text() + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    fchmod(m_fd, 0700);
    return true;
}

int TrustedDir::OpenFolder(const std::string& relative, bool create, unsigned mode) const
{
    int fd = m_fd < 0 ? -1 : openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : Split(relative)) {
        if (fd < 0)
            break;
        if (name == ".")
            continue;
        const int below = OpenBelow(fd, name, create, mode);
        close(fd);
        fd = below;
    }
    return fd;
}

int TrustedDir::OpenBelow(int dirFd, const std::string& name, bool create, unsigned mode)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EACCES;
        return -1;
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(dirFd, name.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        if (mkdirat(dirFd, name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return -1;
        fd = openat(dirFd, name.c_str(), flags);
    }
    return fd;
}

}  // namespace qv
