/*
 * Takes a helper's output out of a folder it cannot trust. The folder, and then the name within
 * it, are opened without following a link. Only an opened descriptor that is a regular file is
 * copied, into a newly created file. MakePrivateFolder makes the fresh destination folder with
 * mkdtemp.
 */
#include "docconv/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv::doc {

namespace {

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes also counts as failure, so a descriptor that takes nothing cannot
        // spin this loop forever.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CopyBytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(to, buffer, static_cast<std::size_t>(n)))
            return false;
    }
}

}  // namespace

std::string MakePrivateFolder(const std::string& folder)
{
    std::string pattern = folder + "/.docrender-" + std::to_string(getpid()) + "-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool CopyStagedFile(const std::string& folder, const std::string& name, const std::string& to)
{
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    // A pipe in the file's place would hold an open for reading until someone writes it.
    const int from = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    close(dir);
    if (from < 0)
        return false;
    struct stat st {};
    // The check is made on the opened descriptor, so the file checked is the same file that is
    // copied, even if the name is swapped afterwards.
    if (fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(from);
        return false;
    }
    // O_EXCL with O_NOFOLLOW fails on anything already at to, a link included, instead of writing
    // through it.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        close(from);
        return false;
    }
    bool ok = CopyBytes(from, out);
    close(from);
    // Closing the output can report a late write error, so it also decides ok. A copy whose reads
    // and writes all succeeded but whose close fails still returns false, and its partial file is
    // removed.
    ok = close(out) == 0 && ok;
    if (!ok)
        unlink(to.c_str());
    return ok;
}

bool IsStagedRegularFile(const std::string& folder, const std::string& name)
{
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    struct stat st {};
    const bool regular = fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    close(dir);
    return regular;
}

}  // namespace qv::doc
