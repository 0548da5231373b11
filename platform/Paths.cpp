/*
 * Finds the process's folders (program, module, home, config, runtime) and gives file helpers:
 * existence checks, folder creation, whole-file reads and atomic writes. The read and write
 * helpers take a folder descriptor so callers can work inside an opened folder; the plain forms
 * pass AT_FDCWD. The home comes from HOME, else the password database, and the config and runtime
 * folders are narrowed to 0700.
 */
#include "platform/Paths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

std::string DirOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    // The slash is kept so a name can be appended directly: "/a/b/c" gives "/a/b/", and a bare
    // name gives "./".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    // A dot at position 0 marks a hidden name, so ".bashrc" stays whole; "a.tar.gz" gives "a.tar".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string WithSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir.push_back('/');
    return dir;
}

// A folder only this user can use: ours, a real folder (not a link), mode 0700.
bool IsPrivateDir(const std::string& dir)
{
    struct stat st {};
    // lstat, so a link is refused rather than followed to a folder somewhere else.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // A folder of ours with group or other bits is narrowed to 0700 rather than refused; if chmod
    // fails it does not count as private.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return false;
    return true;
}

}  // namespace

std::string GetHomeDir()
{
    const char* home = std::getenv("HOME");
    // HOME counts only when it is absolute; an empty or relative value falls through to the
    // password database.
    if (home && home[0] == '/')
        return home;
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && pw.pw_dir && pw.pw_dir[0] == '/')
        return pw.pw_dir;
    return {};
}

std::string GetExePath()
{
    char buf[PATH_MAX];
    // readlink writes no NUL, so the string is built from the returned count.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string GetExeDir()
{
    return DirOf(GetExePath());
}

std::string GetExeBaseName()
{
    return WithoutExtension(FileNameOf(GetExePath()));
}

std::string GetModulePath(const void* addressInModule)
{
    Dl_info info{};
    if (!addressInModule || dladdr(addressInModule, &info) == 0 || !info.dli_fname || !info.dli_fname[0])
        return GetExePath();
    // The main program is reported by the name it was started with, which may not say
    // where it is.
    char resolved[PATH_MAX];
    if (!std::strchr(info.dli_fname, '/') || !realpath(info.dli_fname, resolved))
        return GetExePath();
    return resolved;
}

std::string GetModuleDir(const void* addressInModule)
{
    return DirOf(GetModulePath(addressInModule));
}

std::string GetModuleBaseName(const void* addressInModule)
{
    std::string name = FileNameOf(GetModulePath(addressInModule));
    // "libfoo.so.1" is cut to "libfoo" and then "foo"; "lib.so" keeps "lib", since only a longer
    // name loses the prefix.
    std::size_t so = name.find(".so");
    if (so == std::string::npos || so == 0)
        return WithoutExtension(name);
    name.resize(so);  // libX.so.1 -> libX
    if (name.size() > 3 && name.compare(0, 3, "lib") == 0)
        name.erase(0, 3);
    return name;
}

std::string GetUserConfigDir()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string home = GetHomeDir();
    // XDG_CONFIG_HOME counts only when absolute; without a home the base is "/tmp/.config".
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : (home.empty() ? "/tmp" : home) + "/.config";
    std::string dir = WithSlash(base) + "quvelan/";
    MakeDirs(dir);
    chmod(dir.c_str(), 0700);
    return dir;
}

std::string GetRuntimeDir()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && IsDirectory(xdg)) {
        std::string dir = WithSlash(xdg) + "quvelan/";
        mkdir(dir.c_str(), 0700);
        // mkdir's result is not checked: IsPrivateDir judges whatever is there, new or old.
        if (IsPrivateDir(dir))
            return dir;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = WithSlash((tmp && tmp[0] == '/') ? tmp : "/tmp");
    std::string dir = base + "quvelan-" + std::to_string(getuid()) + "/";
    mkdir(dir.c_str(), 0700);
    if (IsPrivateDir(dir))
        return dir;
    // Someone else holds that name: a fresh private folder for this process.
    std::string pattern = base + "quvelan-" + std::to_string(getuid()) + "-XXXXXX";
    // mkdtemp fills in the XXXXXX in place and makes the folder 0700.
    if (mkdtemp(pattern.data()))
        return pattern + "/";
    return dir;
}

std::string SafeBaseName(const std::string& name)
{
    std::size_t cut = name.find_last_of("/\\");
    // Both '/' and '\\' end a folder, so "x/..\\a\tb" keeps "a\tb", which the next loop turns into
    // "ab".
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    std::string out;
    out.reserve(base.size());
    for (char c : base) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            continue;
        out.push_back(c);
    }
    std::size_t lead = out.find_first_not_of('.');
    // Leading dots are removed, so the result is never ".." or a hidden name.
    out.erase(0, lead == std::string::npos ? out.size() : lead);
    // File names are at most 255 bytes; keep whole UTF-8 characters.
    if (out.size() > 255) {
        std::size_t n = 255;
        // If byte 255 continues a UTF-8 character, the cut moves back to that character's first
        // byte.
        while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80)
            --n;
        out.resize(n);
    }
    if (out.empty())
        out.push_back('_');
    return out;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link whose target is missing counts as absent.
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string FreeFileName(const std::string& stem, const std::string& extension)
{
    for (int n = 1; n < 100; ++n) {
        // "rec", ".wav" tries "rec.wav", then "rec_2.wav" up to "rec_99.wav"; empty when all
        // exist.
        const std::string path = n == 1 ? stem + extension : stem + "_" + std::to_string(n) + extension;
        if (!FileExists(path))
            return path;
    }
    return std::string();
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirs(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    std::string partial;
    std::size_t pos = 0;
    // Each prefix ending at a '/' is made in turn: "a/b/c" makes "a", "a/b" and "a/b/c". The empty
    // prefix before a leading '/' is skipped, and EEXIST is accepted.
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        partial = path.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        pos = slash + 1;
    }
    return IsDirectory(path);
}

bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    return ReadFileBytesAt(AT_FDCWD, path, bytes);
}

bool ReadFileBytesAt(int dirFd, const std::string& name, std::string& bytes, int openFlags)
{
    bytes.clear();
    int fd = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | openFlags);
    if (fd < 0)
        return false;
    char buf[65536];
    bool ok = true;
    // Reads to end of file, retrying on EINTR; a read error returns false and leaves the bytes
    // read so far.
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, unsigned mode)
{
    return WriteFileAtomicAt(AT_FDCWD, path, bytes, mode);
}

bool WriteFileAtomicAt(int dirFd, const std::string& name, const std::string& bytes, unsigned mode)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string tmp;
    int fd = -1;
    // The temporary name is name, a dot and six random letters. O_EXCL|O_NOFOLLOW means no
    // existing file or link is ever reused; a name clash tries again, up to 100 times, and any
    // other error stops.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        unsigned char random[6] = {};
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return false;
        tmp = name + ".";
        for (unsigned char r : random)
            tmp += kLetters[r % (sizeof kLetters - 1)];
        fd = openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // fchmod is not limited by umask, so the file gets exactly mode before any byte is written.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // fsync comes before the rename so the new name never points at unwritten data; close is
    // checked because it can report a write error.
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // The rename replaces name in one step, so readers see the old file or the new one. On any
    // failure the temporary file is removed and the target is left as it was.
    ok = ok && renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) == 0;
    if (!ok)
        unlinkat(dirFd, tmp.c_str(), 0);
    return ok;
}

}  // namespace qv
