/*
 * Gives each process its own temporary folder under the runtime folder and empties such a folder
 * in place. Empty trims the path, opens the folder by descriptor and passes it to EmptyFd. EmptyFd
 * walks subfolders through descriptors, so every name is looked up inside a folder that is already
 * open. A failure on one entry is noted and the walk goes on with the rest.
 */
#include "whiteboard/ui/WBTempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/TraceLog.h"
#include "platform/Paths.h"

namespace {

// Empties the open folder dirFd (closed here); entries are looked at without following links.
bool EmptyFd(int dirFd, int depth)
{
    // fdopendir owns dirFd only when it succeeds, so on failure the descriptor is still ours to
    // close.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    // All names are gathered before any is removed, so deleting entries cannot upset the readdir
    // walk.
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    bool ok = true;
    const int fd = dirfd(dir);
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Deep trees are not ours: the board writes flat files.
            const int sub = depth < 64 ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
            if (sub < 0) {
                ok = false;
                continue;
            }
            fchmod(sub, st.st_mode | S_IRWXU);  // a read-only folder could not be emptied
            // EmptyFd runs before "&& ok", so each subfolder is still emptied after an earlier
            // failure.
            ok = EmptyFd(sub, depth + 1) && ok;
            if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (unlinkat(fd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

}  // namespace

namespace CWBTempFolder {

std::string ProcessFolder()
{
    // An existing folder is reused. For example, process 4321 gets "<runtime>temp-4321/".
    const std::string dir = qv::GetRuntimeDir() + "temp-" + std::to_string(getpid()) + "/";
    if (mkdir(dir.c_str(), 0700) != 0 && !qv::IsDirectory(dir))
        return {};
    return dir;
}

bool Empty(const std::string& path)
{
    if (path.size() <= 3) {
        g_TraceLog.Write("CWBFrame: temporary folder \"%s\" refused\n", path.c_str());
        return false;
    }
    std::string p = path;
    // A trailing slash would make open follow a link in the last component despite O_NOFOLLOW.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    return EmptyFd(fd, 0);
}

}  // namespace CWBTempFolder
