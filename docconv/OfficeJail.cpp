#include "docconv/OfficeJail.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace qv::doc {

namespace {

// What the office program and its libraries read of the system besides /usr: the linker's
// cache, the font configuration and caches, the suite's own settings and the alternatives
// some of its helpers are found through.
constexpr const char* kSystemFiles[] = {"/etc/ld.so.cache", "/etc/fonts", "/etc/libreoffice", "/etc/alternatives",
                                        "/var/cache/fontconfig"};
// Top folders that are links into /usr on merged systems and folders of their own elsewhere.
constexpr const char* kTopFolders[] = {"/bin", "/sbin", "/lib", "/lib32", "/lib64"};
// What an office suite's install folder holds; a folder with anything else is not one.
constexpr std::string_view kSuiteEntries[] = {"program",      "share",   "presets",      "help",
                                              "readmes",      "sdk",     "ure",          "NOTICE",
                                              "CREDITS.fodt", "LICENSE", "LICENSE.html", "LICENSE.fodt"};
// The client's settings the office program goes by: its language, number and date forms
// and time zone. Nothing else of the client's environment goes in.
constexpr const char* kPassedSettings[] = {
    "LANG",    "LANGUAGE",   "LC_ALL",       "LC_CTYPE",       "LC_NUMERIC",
    "LC_TIME", "LC_COLLATE", "LC_MONETARY",  "LC_MESSAGES",    "LC_PAPER",
    "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION",
    "TZ"};

void ReadOnly(const std::string& path, std::vector<std::string>* out)
{
    out->insert(out->end(), {"--ro-bind-try", path, path});
}

bool InOrBelow(const std::string& path, const std::string& folder)
{
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() &&
                              (folder.ends_with('/') || path[folder.size()] == '/'));
}

// Whether a folder is the user's home or lies above it.
bool HomeOrAbove(const fs::path& folder)
{
    std::vector<std::string> homes;
    if (const char* home = std::getenv("HOME"); home && *home)
        homes.emplace_back(home);
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        homes.emplace_back(found->pw_dir);
    std::error_code ec;
    for (const std::string& home : homes) {
        const fs::path real = fs::weakly_canonical(home, ec);
        if (!ec && InOrBelow(real.string(), folder.string()))
            return true;
    }
    return false;
}

// Whether the system's folders the jail always holds (/usr, and top folders that are not
// links into it) hold a path.
bool InSystemFolders(const std::string& real)
{
    if (real.starts_with("/usr/"))
        return true;
    std::error_code ec;
    return std::any_of(std::begin(kTopFolders), std::end(kTopFolders),
                       [&](const char* top) { return InOrBelow(real, top) && !fs::is_symlink(top, ec); });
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

std::string SuiteInstallFolder(const std::string& realProgram)
{
    const fs::path programs = fs::path(realProgram).parent_path();
    std::error_code ec;
    if (programs.filename() != "program" || !fs::is_regular_file(programs / "soffice.bin", ec))
        return {};
    const fs::path folder = programs.parent_path();
    if (folder.empty() || folder == folder.root_path() || HomeOrAbove(folder))
        return {};
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (std::find(std::begin(kSuiteEntries), std::end(kSuiteEntries), name) == std::end(kSuiteEntries))
            return {};
    }
    return ec ? std::string() : folder.string();
}

const std::vector<std::string>& SystemFiles()
{
    static const std::vector<std::string> files(std::begin(kSystemFiles), std::end(kSystemFiles));
    return files;
}

const std::vector<std::string>& TopFolders()
{
    static const std::vector<std::string> folders(std::begin(kTopFolders), std::end(kTopFolders));
    return folders;
}

std::vector<std::pair<std::string, std::string>> OfficeEnvironment(const std::string& profile, const std::string& tmp)
{
    std::vector<std::pair<std::string, std::string>> out = {
        {"PATH", "/usr/bin:/bin"}, {"HOME", profile}, {"TMPDIR", tmp}, {"SAL_USE_VCLPLUGIN", "svp"}};
    for (const char* name : kPassedSettings) {
        if (const char* value = std::getenv(name))
            out.emplace_back(name, value);
    }
    return out;
}

OfficeProgram ProgramToRun(const std::string& program)
{
    OfficeProgram out{program, {}};
    if (const std::string found = FindProgram(program); !found.empty()) {
        std::error_code real;
        if (const fs::path path = fs::canonical(found, real); !real)
            out.run = path.string();
    }
    if (out.run.starts_with('/') && !InSystemFolders(out.run)) {
        const std::string suite = SuiteInstallFolder(out.run);
        out.brought = suite.empty() ? out.run : suite;
    }
    return out;
}

std::vector<std::string> JailArguments(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& profile, const std::string& stage)
{
    std::vector<std::string> out = {
        "--unshare-user-try",   "--unshare-ipc",     "--unshare-pid", "--unshare-net", "--unshare-uts",
        "--unshare-cgroup-try", "--die-with-parent", "--new-session", "--cap-drop",    "ALL"};
    // The environment inside is ours; of the client's only its language and time zone come in.
    out.push_back("--clearenv");
    for (const auto& [name, value] : OfficeEnvironment(profile, "/tmp"))
        out.insert(out.end(), {"--setenv", name, value});
    // Mounts stack in their order: /tmp first, so that a folder below it shows on top.
    out.insert(out.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp", "--ro-bind", "/usr", "/usr"});
    std::error_code ec;
    for (const char* top : kTopFolders) {
        if (fs::is_symlink(top, ec))
            out.insert(out.end(), {"--symlink", fs::read_symlink(top, ec).string(), top});
        else
            ReadOnly(top, &out);
    }
    for (const char* file : kSystemFiles)
        ReadOnly(file, &out);
    // The program runs from its real path, which the jail holds: in the system's folders,
    // in its suite's install folder, or alone.
    const OfficeProgram run = ProgramToRun(program);
    if (!run.brought.empty())
        out.insert(out.end(), {"--ro-bind", run.brought, run.brought});
    out.insert(out.end(), {"--bind", profile, profile, "--bind", stage, stage, "--chdir", stage, "--", run.run});
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

}  // namespace qv::doc
