#include "docconv/OfficeConfinement.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "docconv/OfficeJail.h"

namespace fs = std::filesystem;

namespace qv::doc {

namespace {

// The devices the office program and its shell scripts open.
constexpr const char* kDevices[] = {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"};

// The pipes the suite makes in /tmp for a profile given by its URL, by the names it gives
// them: with its user or without, then the MD5 of the URL in UTF-16 (the URL is ASCII: it
// is percent-encoded), each byte in hex without a leading zero.
std::vector<std::string> SuitePipes(const std::string& profileUrl)
{
    std::string wide;
    for (char c : profileUrl)
        wide.append({c, '\0'});
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(wide.data(), wide.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string hash;
    for (unsigned int i = 0; i < length; ++i) {
        if (digest[i] >= 16)
            hash += hex[digest[i] >> 4];
        hash += hex[digest[i] & 15];
    }
    return {"/tmp/OSL_PIPE_SingleOfficeIPC_" + hash,
            "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_SingleOfficeIPC_" + hash};
}

}  // namespace

std::vector<std::string> ConfinementArguments(const std::string& program, const std::vector<std::string>& args,
                                              const std::string& profile, const std::string& stage)
{
    std::vector<std::string> out;
    const auto read = [&out](const std::string& path) { out.insert(out.end(), {"--read", path}); };
    read("/usr");
    std::error_code ec;
    // A top folder that links into /usr is reached through it.
    for (const std::string& top : TopFolders()) {
        if (!fs::is_symlink(top, ec))
            read(top);
    }
    for (const std::string& file : SystemFiles())
        read(file);
    // The suite's shared extensions, linked from its install folder: a jail without them
    // lacks the folder, which the suite takes, where a refused read of it stops the suite.
    read("/var/spool/libreoffice");
    // No /proc: a confined process may read other processes' entries there (their
    // environment, maps and open files: Landlock refuses it their memory only), and the
    // suite runs without it.
    const OfficeProgram run = ProgramToRun(program);
    if (!run.brought.empty())
        read(run.brought);
    for (const char* device : kDevices)
        out.insert(out.end(), {"--device", device});
    // The suite's pipe, which it makes in /tmp whatever TMPDIR says. Confined, it may make
    // it but remove nothing there: the helper removes the one a run before left.
    constexpr std::string_view kProfileOption = "-env:UserInstallation=";
    for (const std::string& arg : args) {
        if (!arg.starts_with(kProfileOption))
            continue;
        for (const std::string& pipe : SuitePipes(arg.substr(kProfileOption.size())))
            out.insert(out.end(), {"--remove-socket", pipe});
    }
    out.insert(out.end(), {"--sockets", "/tmp", "--write", profile, "--write", stage});
    for (const auto& [name, value] : OfficeEnvironment(profile, stage))
        out.insert(out.end(), {"--setenv", name, value});
    out.insert(out.end(), {"--chdir", stage, "--", run.run});
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

bool ParseConfinementArguments(const std::vector<std::string>& args, ConfinedRun* run)
{
    *run = ConfinedRun{};
    std::size_t i = 0;
    for (; i < args.size() && args[i] != "--"; ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size())
            return false;
        const std::string& value = args[++i];
        if (option == "--read") {
            run->rules.read.push_back(value);
        } else if (option == "--write") {
            run->rules.write.push_back(value);
        } else if (option == "--device") {
            run->rules.devices.push_back(value);
        } else if (option == "--sockets") {
            run->rules.sockets.push_back(value);
        } else if (option == "--remove-socket") {
            run->staleSockets.push_back(value);
        } else if (option == "--chdir") {
            run->folder = value;
        } else if (option == "--setenv" && i + 1 < args.size()) {
            run->environment.emplace_back(value, args[++i]);
        } else {
            return false;
        }
    }
    if (i + 1 >= args.size() || args[i + 1].empty())
        return false;
    run->command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    return true;
}

std::string ConfinementMissing(int exitCode)
{
    switch (exitCode) {
    case kConfineNoLandlock:
        return "this kernel has no Landlock (Linux 5.13 or later, with landlock in the lsm= list of its command line)";
    case kConfineNoFilter: return "this kernel takes no seccomp filter (CONFIG_SECCOMP_FILTER)";
    case kConfineFailed: return "the confinement could not be set up (the log of the helper's run says why)";
    case kConfineBadArguments:
    case kConfineNoProgram: return "the confinement helper did not run the program";
    default: return {};
    }
}

}  // namespace qv::doc
