#include "platform/DataDir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Paths.h"

namespace qv {

namespace {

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

std::string UserDataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    // Without HOME (a service, a cron job) the password database names the home.
    const std::string home = GetHomeDir();
    return home.empty() ? home : home + "/.local/share";
}

std::string UserDataDir(std::string& why)
{
    const std::string home = UserDataHome();
    if (home.empty()) {
        why = "no home folder for user " + std::to_string(getuid());
        return {};
    }
    const std::string folder = home + "/quvelan", dir = folder + "/";
    MakeDirs(dir, 0700);
    // Settings, logs and the programs run from temp/ are trusted as the user's own: a
    // folder another user owns or may write is not used, nor a link to one.
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = dir + " is not a folder";
        return {};
    }
    if (st.st_uid != getuid()) {
        why = dir + " belongs to user " + std::to_string(st.st_uid);
        return {};
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = dir + " may be written by other users";
        return {};
    }
    chmod(dir.c_str(), 0700);
    return dir;
}

std::string GetDataDir()
{
    const std::string programDir = GetExeDir();
    if (!FileExists(programDir + "installed"))
        return programDir;
    std::string why;
    const std::string dir = UserDataDir(why);
    if (dir.empty()) {
        std::fprintf(stderr, "quvelan: no data folder of your own: %s\n", why.c_str());
        std::_Exit(1);
    }
    Prepare(programDir, dir);
    return dir;
}

}  // namespace qv
