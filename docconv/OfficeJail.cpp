#include "docconv/OfficeJail.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qv::doc {

namespace {

// What the office program and its libraries read of the system besides /usr: the linker's
// cache, the font configuration and caches, the suite's own settings and the alternatives
// some of its helpers are found through.
constexpr const char* kSystemFiles[] = {"/etc/ld.so.cache", "/etc/fonts", "/etc/libreoffice", "/etc/alternatives",
                                        "/var/cache/fontconfig"};
constexpr const char* kOutsideFolders[] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                           "XDG_DATA_HOME",   "XDG_STATE_HOME",  "DBUS_SESSION_BUS_ADDRESS"};
// Top folders that are links into /usr on merged systems and folders of their own elsewhere.
constexpr const char* kTopFolders[] = {"/bin", "/sbin", "/lib", "/lib32", "/lib64"};

void ReadOnly(const std::string& path, std::vector<std::string>* out)
{
    out->insert(out->end(), {"--ro-bind-try", path, path});
}

// Where the office suite is installed when that is not under /usr (a vendor's package in
// /opt): the folder above the one that holds its program.
std::string OwnInstallFolder(const std::string& program)
{
    const std::string found = FindProgram(program);
    if (found.empty())
        return {};
    std::error_code ec;
    const fs::path real = fs::canonical(found, ec);
    if (ec || real.string().starts_with("/usr/"))
        return {};
    return real.parent_path().parent_path().string();
}

}  // namespace

std::string FindProgram(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = dirs.substr(at, colon - at);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return dir + "/" + program;
        at = colon + 1;
    }
    return {};
}

std::vector<std::string> JailArguments(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& profile, const std::string& stage)
{
    std::vector<std::string> out = {"--unshare-user-try", "--unshare-ipc", "--unshare-pid",
                                    "--unshare-net",      "--unshare-uts", "--unshare-cgroup-try",
                                    "--die-with-parent",  "--cap-drop",    "ALL",
                                    "--ro-bind",          "/usr",          "/usr"};
    std::error_code ec;
    for (const char* top : kTopFolders) {
        if (fs::is_symlink(top, ec))
            out.insert(out.end(), {"--symlink", fs::read_symlink(top, ec).string(), top});
        else
            ReadOnly(top, &out);
    }
    for (const char* file : kSystemFiles)
        ReadOnly(file, &out);
    if (const std::string own = OwnInstallFolder(program); !own.empty() && own != "/")
        ReadOnly(own, &out);
    out.insert(out.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp", "--bind", profile, profile, "--bind",
                           stage, stage, "--setenv", "HOME", profile, "--setenv", "TMPDIR", "/tmp"});
    // Folders the environment names outside the jail: the program's own go to its profile.
    for (const char* name : kOutsideFolders)
        out.insert(out.end(), {"--unsetenv", name});
    out.insert(out.end(), {"--chdir", stage, "--", program});
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

}  // namespace qv::doc
