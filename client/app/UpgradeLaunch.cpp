#include "client/app/UpgradeLaunch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "client/room/GuidText.h"
#include "client/app/LoginSteps.h"
#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "platform/DataDir.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace {

// A folder descriptor closed at the end of the scope.
struct Folder {
    explicit Folder(int descriptor) : fd(descriptor) {}
    ~Folder()
    {
        if (fd >= 0)
            close(fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd;
};

// Copies from (in fromDir, AT_FDCWD for a path) to to in the folder toDir. The copy is made
// anew beside to and renamed over it, so a link at to is replaced, never followed. False
// when from could not be copied, or is required and missing. A stale copy left in "temp"
// (an old program or key) must not run in place of one that is gone.
bool CopyOver(int fromDir, const std::string& from, int toDir, const std::string& to, bool required = false)
{
    const int noFollow = fromDir == AT_FDCWD ? 0 : O_NOFOLLOW;
    struct stat st {};
    std::string bytes;
    if (fstatat(fromDir, from.c_str(), &st, noFollow != 0 ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        unlinkat(toDir, to.c_str(), 0);
        if (required)
            WriteTrace("LaunchUpgrade: %s missing\n", from.c_str());
        return !required;
    }
    if (qv::ReadFileBytesAt(fromDir, from, bytes, noFollow) &&
        qv::WriteFileAtomicAt(toDir, to, bytes, st.st_mode & 0755))
        return true;
    WriteTrace("LaunchUpgrade: cannot copy %s: %s\n", from.c_str(), std::strerror(errno));
    return false;
}

// The data folder: through the checked one when installed, else (a build folder) by its path.
int OpenDataFolder(const std::string& dataDir)
{
    std::string name;
    const int fd = qv::OpenFolderOf(dataDir, name);
    return fd == AT_FDCWD ? open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : fd;
}

}  // namespace

int LaunchUpgrade(const std::string& address, WORD port, DWORD confId, DWORD password, const std::string& guidText,
                  const UpgradeFolders& folders)
{
    const std::string& programDir = folders.programDir;
    const std::string temp = folders.dataDir + "temp/";
    // temp/ and temp/Language/ are opened below the data folder without following a link.
    const Folder data(OpenDataFolder(folders.dataDir));
    const Folder tempFolder(qv::TrustedDir::OpenBelow(data.fd, "temp", true));
    const Folder languages(qv::TrustedDir::OpenBelow(tempFolder.fd, "Language", true));
    if (languages.fd < 0) {
        WriteTrace("LaunchUpgrade: cannot open %sLanguage: %s\n", temp.c_str(), std::strerror(errno));
        return -1;
    }
    std::error_code ec;
    bool copied = true;
    for (const auto& item : fs::directory_iterator(programDir + "Language", ec)) {
        if (item.is_regular_file(ec) && item.path().extension() == ".ini")
            copied = CopyOver(AT_FDCWD, item.path().string(), languages.fd, item.path().filename().string()) && copied;
    }
    copied = CopyOver(AT_FDCWD, programDir + "libQuvlF.so", tempFolder.fd, "libQuvlF.so", true) && copied;
    // An installed upgrade program finds the data folder's library only beside itself (a
    // build folder's finds it through its build path).
    copied = CopyOver(AT_FDCWD, programDir + "libqvdatadir.so", tempFolder.fd, "libqvdatadir.so") && copied;
    for (const char* name : {"libQVJpeg.so", "upgrade.pub"})
        copied = CopyOver(AT_FDCWD, programDir + name, tempFolder.fd, name) && copied;
    // What the upgrade program reads: Com.ini names its main ini, the user's settings with
    // the language the user sees and the running client's version, the one to go beyond.
    const std::string mainIni = qv::GetExeBaseName() + ".ini";
    copied = CopyOver(AT_FDCWD, programDir + "Com.ini", tempFolder.fd, "Com.ini") && copied;
    copied = CopyOver(data.fd, mainIni, tempFolder.fd, mainIni) && copied;
    const std::string language = qv::IniFile::GetString("Language", "Language", "", g_strLangFile, 260);
    copied = qv::IniFile::WriteString("Find", "INI", mainIni.c_str(), temp + "Com.ini") &&
             (language.empty() || qv::IniFile::WriteString("Language", "Language", language.c_str(), temp + mainIni)) &&
             qv::IniFile::WriteString("appinfo", "Version", g_clientSettings.version.c_str(), temp + mainIni) && copied;
    const std::string program = temp + "QVUpgradeTmp";
    copied = CopyOver(AT_FDCWD, programDir + "QVUpgrade", tempFolder.fd, "QVUpgradeTmp", true) && copied;
    // The address comes from the server: one that reads as an option is no address.
    if (!copied || address.empty() || address[0] == '-') {
        WriteTrace("LaunchUpgrade: not started\n");
        return -1;
    }

    const std::vector<std::string> args = {
        address, std::to_string(port), std::to_string(confId), "-", guidText, temp + "UpgradeNew", "0"};
    qv::SpawnOptions options;
    options.stdinData = std::to_string(password) + "\n";
    const int pid = qv::SpawnProcess(program, args, options);
    WriteTrace("LaunchUpgrade %s %s:%u -> %d\n", program.c_str(), address.c_str(), static_cast<unsigned>(port), pid);
    return pid;
}

UpgradeOutcome RunUpgrade(ILoginSteps& steps, const UpgradeFolders& folders)
{
    ST_UPDATE_SERVER_ADDR* entries = nullptr;
    const int count = steps.GetUpdateServerAddr(&entries);
    if (count < 1 || entries == nullptr)
        return UpgradeOutcome::NoEntry;
    const ST_UPDATE_SERVER_ADDR& entry = entries[0];
    if (entry.bUpgrade != 1)
        return UpgradeOutcome::NotOffered;
    GUID guid{};
    static_assert(sizeof guid == sizeof entry.guidFile);
    std::memcpy(&guid, entry.guidFile, sizeof guid);
    char guidText[37] = {};
    GuidToString(guid, guidText);
    const std::string address = qv::ReadGbkField(entry.szFileServerIP, sizeof entry.szFileServerIP);
    if (LaunchUpgrade(address, entry.wFileServerPort, entry.dwFileConfID, entry.dwFilePassword, guidText, folders) < 0)
        return UpgradeOutcome::LaunchFailed;
    return UpgradeOutcome::Launched;
}

const char* UpgradeOutcomeKey(UpgradeOutcome outcome)
{
    switch (outcome) {
    case UpgradeOutcome::NoEntry: return "IDS_MES43";
    case UpgradeOutcome::LaunchFailed: return "IDS_MES42";
    case UpgradeOutcome::NotOffered:
    case UpgradeOutcome::Launched: break;
    }
    return nullptr;
}

void StartUpgrade(ILoginSteps& steps, const UpgradeFolders& folders, QWidget* parent)
{
    if (const char* key = UpgradeOutcomeKey(RunUpgrade(steps, folders)))
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString(key), 0, parent);
}
