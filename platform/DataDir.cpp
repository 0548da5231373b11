#include "platform/DataDir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Paths.h"

namespace qv {

namespace {

std::string UserDataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] == '/' ? home : "/tmp") + "/.local/share";
}

bool Present(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The shipped ini files become the user's own on the first start; nothing else of the
// program folder is copied or linked: programs look for their data there.
void Prepare(const std::string& programDir, const std::string& dir)
{
    DIR* folder = opendir(programDir.c_str());
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".ini") != 0 || Present(dir + name))
            continue;
        std::string bytes;
        if (ReadFileBytes(programDir + name, bytes))
            WriteFileAtomic(dir + name, bytes, 0600);
    }
    closedir(folder);
}

}  // namespace

std::string GetDataDir()
{
    const std::string programDir = GetExeDir();
    if (!FileExists(programDir + "installed"))
        return programDir;
    const std::string dir = UserDataHome() + "/quvelan/";
    if (MakeDirs(dir))
        chmod(dir.c_str(), 0700);
    Prepare(programDir, dir);
    return dir;
}

}  // namespace qv
