#include "client/app/UpgradeLaunch.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "client/room/GuidText.h"
#include "client/app/LoginSteps.h"
#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace {
// False when from could not be copied, or is required and missing. A stale copy left in
// "temp" (an old program or key) must not run in place of one that is gone.
bool CopyOver(const std::string& from, const std::string& to, bool required = false)
{
    std::error_code ec;
    if (!fs::exists(from, ec)) {
        fs::remove(to, ec);
        if (required)
            WriteTrace("LaunchUpgrade: %s missing\n", from.c_str());
        return !required;
    }
    if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec))
        return true;
    WriteTrace("LaunchUpgrade: cannot copy %s: %s\n", from.c_str(), ec.message().c_str());
    return false;
}
}  // namespace

int LaunchUpgrade(const std::string& address, WORD port, DWORD confId, DWORD password, const std::string& guidText,
                  const UpgradeFolders& folders)
{
    const std::string& programDir = folders.programDir;
    const std::string temp = folders.dataDir + "temp/";
    qv::MakeDirs(temp + "Language");
    std::error_code ec;
    bool copied = true;
    for (const auto& item : fs::directory_iterator(programDir + "Language", ec)) {
        if (item.is_regular_file(ec) && item.path().extension() == ".ini")
            copied = CopyOver(item.path().string(), temp + "Language/" + item.path().filename().string()) && copied;
    }
    copied = CopyOver(programDir + "libQuvlF.so", temp + "libQuvlF.so", true) && copied;
    for (const char* name : {"libQVJpeg.so", "upgrade.pub"})
        copied = CopyOver(programDir + name, temp + name) && copied;
    // What the upgrade program reads: Com.ini names its main ini, the user's settings with
    // the language the user sees and the running client's version, the one to go beyond.
    const std::string mainIni = qv::GetExeBaseName() + ".ini";
    copied = CopyOver(programDir + "Com.ini", temp + "Com.ini") && copied;
    copied = CopyOver(folders.dataDir + mainIni, temp + mainIni) && copied;
    const std::string language = qv::IniFile::GetString("Language", "Language", "", g_strLangFile, 260);
    copied = qv::IniFile::WriteString("Find", "INI", mainIni.c_str(), temp + "Com.ini") &&
             (language.empty() || qv::IniFile::WriteString("Language", "Language", language.c_str(), temp + mainIni)) &&
             qv::IniFile::WriteString("appinfo", "Version", g_clientSettings.version.c_str(), temp + mainIni) && copied;
    const std::string program = temp + "QVUpgradeTmp";
    copied = CopyOver(programDir + "QVUpgrade", program, true) && copied;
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
