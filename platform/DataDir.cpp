#include "platform/DataDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Paths.h"

namespace qv {

namespace {

// The data folder of the process, found on the first question and kept to its end.
struct DataFolder {
    std::string path;   // ending in '/'; empty when refused
    TrustedDir folder;  // open when installed: its files are opened through it
    DirRefusal refusal;
};

// The shipped ini files become the user's own on the first start; nothing else of the
// program folder is copied or linked: programs look for their data there.
void Prepare(const std::string& programDir, int dirFd)
{
    DIR* folder = opendir(programDir.c_str());
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".ini") != 0 ||
            fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        std::string bytes;
        if (ReadFileBytes(programDir + name, bytes))
            WriteFileAtomicAt(dirFd, name, bytes, 0600);
    }
    closedir(folder);
}

const DataFolder* FindDataDir()
{
    auto* found = new DataFolder;
    const std::string programDir = GetExeDir();
    if (!FileExists(programDir + "installed")) {
        found->path = programDir;
        return found;
    }
    found->path = UserDataDir(found->refusal, found->folder);
    if (!found->path.empty())
        Prepare(programDir, found->folder.Fd());
    return found;
}

const DataFolder& TheDataFolder()
{
    static const DataFolder* const found = FindDataDir();
    return *found;
}

}  // namespace

std::string UserDataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    // Without HOME (a service, a cron job) the password database names the home.
    const std::string home = GetHomeDir();
    return home.empty() ? home : home + "/.local/share";
}

std::string UserDataDir(DirRefusal& why, TrustedDir& folder)
{
    const std::string home = UserDataHome();
    if (home.empty()) {
        why = DirRefusal(DirRefusal::Reason::kOther, {});
        why.detail = "no home folder for user " + std::to_string(getuid());
        return {};
    }
    // Settings, logs and the programs run from temp/ are trusted as the user's own: every
    // folder from '/' down is checked, so no other user can swap one for a link later.
    const std::string dir = home + "/quvelan/";
    return folder.Open(dir, why) ? dir : std::string();
}

std::string DataDirRefusalLine(const DirRefusal& why)
{
    const std::string remedy = why.Remedy();
    return "no data folder of your own: " + why.Text() + (remedy.empty() ? "" : "; to use it: " + remedy);
}

std::string FoundDataDir()
{
    return TheDataFolder().path;
}

bool CheckDataDir(DirRefusal& why)
{
    const DataFolder& found = TheDataFolder();
    why = found.refusal;
    return !found.path.empty();
}

std::string GetDataDir()
{
    const DataFolder& found = TheDataFolder();
    if (found.path.empty()) {
        std::fprintf(stderr, "quvelan: %s\n", DataDirRefusalLine(found.refusal).c_str());
        std::_Exit(1);
    }
    return found.path;
}

int OpenFolderOf(const std::string& path, std::string& name, bool create)
{
    // A path below the data folder is never opened plainly because nothing asked for the
    // folder before: asking checks it. Refused, there is no path below it to be given.
    const DataFolder& checked = TheDataFolder();
    if (!checked.folder.IsOpen() || path.compare(0, checked.path.size(), checked.path) != 0) {
        name = path;
        return AT_FDCWD;
    }
    const std::string rest = path.substr(checked.path.size());
    const std::size_t slash = rest.rfind('/');
    name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (name.empty())
        name = ".";
    if (name == "..") {
        errno = EACCES;
        return -1;
    }
    return checked.folder.OpenFolder(slash == std::string::npos ? std::string() : rest.substr(0, slash), create);
}

bool MakeDataDirs(const std::string& path, unsigned mode)
{
    std::string name;
    const int fd = OpenFolderOf(path.ends_with('/') ? path : path + "/", name, true);
    if (fd == AT_FDCWD)
        return MakeDirs(path, mode);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

}  // namespace qv
