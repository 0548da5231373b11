/*
 * Opens a data folder only after checking every folder from '/' down to it, stepping with fstatat
 * and openat relative to the folder just checked, so no path is resolved twice. Split turns the
 * path into a queue of names. Open pops them: '.' and '..' are handled on the Walk stack, links
 * push their target's names to the front of the queue, missing folders are made 0700, and Distrust
 * judges each folder as it is pushed. The final folder is reopened for reading and kept in m_fd.
 * OpenFolder and OpenBelow then descend from m_fd one name at a time, never following a link.
 */
#include "platform/TrustedDir.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace qv {

namespace {

// Links followed in one walk before it gives up, as the kernel's own limit.
constexpr int kMaxLinks = 40;

// Root and the effective user are the only owners accepted for folders above the data folder.
bool TrustedOwner(uid_t owner)
{
    return owner == 0 || owner == geteuid();
}

bool OthersMayWrite(const struct stat& st)
{
    // Either group or other write counts; the callers decide whether a sticky bit or a private
    // group excuses it.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Calls lookup(buffer) with a buffer grown until the *_r call of the password or group
// database fits in it; false when the entry is missing or cannot be read.
template <typename Lookup>
bool WithBuffer(Lookup lookup)
{
    // Tries 4 KiB, 16 KiB and so on up to 16 MiB; only ERANGE retries, and any other result ends
    // the loop.
    for (std::size_t size = 4096; size <= (std::size_t{1} << 24); size *= 4) {
        std::vector<char> buffer(size);
        const int error = lookup(buffer);
        if (error != ERANGE)
            return error == 0;
    }
    return false;
}

// The name of group gid, else its number.
std::string GroupName(gid_t gid)
{
    // Starts as the number, so a missing group or a failed lookup still leaves something to show.
    std::string name = std::to_string(gid);
    WithBuffer([&](std::vector<char>& buffer) {
        group entry{};
        group* found = nullptr;
        const int error = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
        if (error == 0 && found != nullptr)
            name = found->gr_name;
        return error;
    });
    return name;
}

// The name of user uid; empty when the password database has none.
std::string UserName(uid_t uid)
{
    // Stays empty when there is no entry, which makes UsersPrivateGroup fail at its first test.
    std::string name;
    WithBuffer([&](std::vector<char>& buffer) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == 0 && found != nullptr)
            name = found->pw_name;
        return error;
    });
    return name;
}

// Group gid is named user and has no member but user.
bool NamedAfterAndOnlyHolds(gid_t gid, const std::string& user)
{
    bool only = false;
    WithBuffer([&](std::vector<char>& buffer) {
        group entry{};
        group* found = nullptr;
        const int error = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
        if (error != 0 || found == nullptr)
            return error;
        // The group's name must equal the user's, and every listed member must be the user too; an
        // empty member list passes.
        only = user == found->gr_name;
        for (char** member = found->gr_mem; only && *member != nullptr; ++member)
            only = user == *member;
        return 0;
    });
    return only;
}

// Enumerating the password database is not thread-safe; the walks of this process take turns.
std::mutex g_passwdWalk;

// Some user other than uid has gid as primary group (or the database cannot be read whole).
bool PrimaryGroupOfAnother(gid_t gid, uid_t uid)
{
    const std::lock_guard<std::mutex> lock(g_passwdWalk);
    std::vector<char> buffer(16384);
    bool another = false;
    // setpwent rewinds the process-wide enumeration position, which is why g_passwdWalk is held
    // for the whole walk.
    setpwent();
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        // ERANGE retries the same entry with a buffer four times larger; at 16 MiB the error falls
        // through and counts as unreadable below.
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 24)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (error == ENOENT)
            break;
        // A read error counts the same as finding another user, so an unreadable database never
        // makes a group private.
        if (error != 0 || found == nullptr || (found->pw_gid == gid && found->pw_uid != uid)) {
            another = true;
            break;
        }
    }
    endpwent();
    return another;
}

// A group only the user is in, as user private groups make it (umask 002 then leaves homes
// group-writable): named after the user, no other member, and no other user's primary group.
bool UsersPrivateGroup(gid_t gid)
{
    const std::string user = UserName(geteuid());
    // && stops at the first failing test, so the full password-database walk runs only after the
    // name and membership tests pass.
    return !user.empty() && NamedAfterAndOnlyHolds(gid, user) && !PrimaryGroupOfAnother(gid, geteuid());
}

// Why the folder is not trusted on the way to the data folder (last: the data folder
// itself); kNone when it is.
DirRefusal Distrust(const struct stat& st, bool last, const std::string& folder)
{
    using Reason = DirRefusal::Reason;
    DirRefusal refusal(Reason::kNone, folder);
    if (!S_ISDIR(st.st_mode)) {
        refusal.reason = Reason::kNotAFolder;
    } else if (last ? st.st_uid != geteuid() : !TrustedOwner(st.st_uid)) {
        refusal.reason = Reason::kOtherOwner;
        refusal.owner = st.st_uid;
    } else if (OthersMayWrite(st) && (last || (st.st_mode & S_ISVTX) == 0)) {
        // World write is refused outright; group write is forgiven only for the user's private
        // group.
        if ((st.st_mode & S_IWOTH) != 0) {
            refusal.reason = Reason::kOthersMayWrite;
        } else if (!UsersPrivateGroup(st.st_gid)) {
            refusal.reason = Reason::kGroupMayWrite;
            refusal.group = GroupName(st.st_gid);
        }
    }
    return refusal;
}

std::deque<std::string> Split(const std::string& path)
{
    std::deque<std::string> names;
    std::size_t start = 0;
    // The <= lets the name after the final slash be taken; empty names from doubled or trailing
    // slashes are dropped, so "/a//b/" yields a and b.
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

// Also true for an empty queue, so a name followed only by '.' entries still counts as the last
// one.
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
    // Closes every descriptor still held, so each early return from Open releases the whole walk.
    ~Walk()
    {
        while (!m_fds.empty())
            Up();
    }
    bool Start()
    {
        const int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        // Root gets the empty name, so Text renders it as the single leading slash of "/a/b/".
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

bool TrustedDir::Open(const std::string& path, DirRefusal& why)
{
    using Reason = DirRefusal::Reason;
    *this = TrustedDir();
    const auto refuse = [&why](Reason reason, const std::string& folder, std::string detail = {}) {
        why = DirRefusal(reason, folder);
        why.detail = std::move(detail);
        return false;
    };
    // Relative paths are refused, because the walk must start at '/'.
    if (path.empty() || path[0] != '/')
        return refuse(Reason::kOther, {}, path + " is not an absolute path");
    Walk walk;
    if (!walk.Start())
        return refuse(Reason::kOther, "/", std::string("cannot be opened: ") + std::strerror(errno));
    // '/' is checked as an ancestor: root or the user must own it, and write by others is allowed
    // only when it is sticky.
    if (why = Distrust(walk.Status(), false, "/"); why.reason != Reason::kNone)
        return false;
    std::deque<std::string> todo = Split(path);
    int links = 0;
    while (!todo.empty()) {
        const std::string name = todo.front();
        todo.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            // '..' pops the walk instead of asking the kernel, so it stays on folders already
            // checked; at '/' it stays put, as the kernel does.
            if (walk.Depth() > 1)
                walk.Up();
            continue;
        }
        // last is true when only '.' names remain, so in "/home/u/data/." the folder data is the
        // data folder.
        const bool last = OnlyDots(todo);
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW reports a link itself, so the link can be vetted before it is
        // followed.
        if (fstatat(walk.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                return refuse(Reason::kOther, walk.Text(name),
                              std::string("cannot be reached: ") + std::strerror(errno));
            }
            // Missing: made here, in a folder already trusted, and then checked as any other.
            if ((mkdirat(walk.Fd(), name.c_str(), 0700) != 0 && errno != EEXIST) ||
                fstatat(walk.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // EEXIST is accepted, so a folder made by someone else between the two calls is
                // statted and then checked like any other.
                return refuse(Reason::kOther, walk.Text(name), std::string("cannot be made: ") + std::strerror(errno));
            }
        }
        // A link as the last name falls through to the O_NOFOLLOW openat below, which fails on it,
        // so the data folder itself is never a link.
        if (S_ISLNK(st.st_mode) && !last) {
            const struct stat& folder = walk.Status();
            // Anyone may plant a link in a sticky folder that others may write, so there only
            // links owned by root or this user are followed.
            if ((folder.st_mode & S_ISVTX) != 0 && OthersMayWrite(folder) && !TrustedOwner(st.st_uid)) {
                return refuse(Reason::kOther, walk.Text(name),
                              "is a link that belongs to user " + std::to_string(st.st_uid));
            }
            char target[PATH_MAX];
            const ssize_t n = readlinkat(walk.Fd(), name.c_str(), target, sizeof target);
            // n equal to the buffer size means the target may be cut off; the counter stops chains
            // and loops of links after kMaxLinks.
            if (n <= 0 || n == static_cast<ssize_t>(sizeof target) || ++links > kMaxLinks) {
                return refuse(Reason::kOther, walk.Text(name), "is a link that cannot be followed");
            }
            const std::string to(target, static_cast<std::size_t>(n));
            // An absolute target pops back to '/', which stays open at depth 1 and was checked at
            // the start; a relative one continues from the link's folder.
            if (to[0] == '/')
                while (walk.Depth() > 1)
                    walk.Up();
            const std::deque<std::string> names = Split(to);
            // The target's names go before the rest of the path: in /a/b/c with b -> x/y, the walk
            // continues with x, y and c under /a.
            todo.insert(todo.begin(), names.begin(), names.end());
            continue;
        }
        const int fd = openat(walk.Fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // O_NOFOLLOW together with O_DIRECTORY makes this fail if a link or a non-folder was
        // swapped in after the fstatat.
        if (fd < 0 || !walk.Push(fd, name))
            return refuse(Reason::kNotAFolder, walk.Text(name));
        // The status checked is the fstat of the descriptor just opened, so it describes exactly
        // the folder the walk will go on from.
        if (why = Distrust(walk.Status(), last, walk.Text()); why.reason != Reason::kNone)
            return false;
    }
    // Depth 1 means the walk ended at '/', as for "/" or "/a/..", and that is never accepted.
    if (walk.Depth() < 2)
        return refuse(Reason::kOther, "/", "is no folder of the user's own");
    // An O_PATH descriptor cannot read entries, so a real descriptor is opened through it.
    m_fd = openat(walk.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return refuse(Reason::kOther, walk.Text(), std::string("cannot be opened: ") + std::strerror(errno));
    // Limits the folder to its owner, who is the effective user, as Distrust required of the last
    // folder.
    fchmod(m_fd, 0700);
    return true;
}

int TrustedDir::OpenFolder(const std::string& relative, bool create, unsigned mode) const
{
    // Works on a duplicate opened through m_fd, so the loop's close calls never touch m_fd; -1
    // when nothing is open.
    int fd = m_fd < 0 ? -1 : openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : Split(relative)) {
        // The first failed step ends the walk and the call returns -1.
        if (fd < 0)
            break;
        if (name == ".")
            continue;
        // Each step opens the next folder before closing the current one, so only one descriptor
        // is held between steps.
        const int below = OpenBelow(fd, name, create, mode);
        close(fd);
        fd = below;
    }
    return fd;
}

int TrustedDir::OpenBelow(int dirFd, const std::string& name, bool create, unsigned mode)
{
    // Names that could leave dirFd or span several levels are refused with EACCES before any
    // system call.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EACCES;
        return -1;
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(dirFd, name.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST is accepted, so a folder made by someone else just now is opened; O_NOFOLLOW
        // still refuses it if it is a link.
        if (mkdirat(dirFd, name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return -1;
        fd = openat(dirFd, name.c_str(), flags);
    }
    return fd;
}

}  // namespace qv
