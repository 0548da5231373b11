#include "client/app/UpgradeLaunch.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "client/room/GuidText.h"
#include "client/app/LoginSteps.h"
#include "client/panels/ClientMessage.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace {
// False when from exists and could not be copied: a stale copy left in "temp" (an old
// program or key) must not run in its place.
bool CopyOver(const std::string& from, const std::string& to)
{
    std::error_code ec;
    if (!fs::exists(from, ec))
        return true;
    if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec))
        return true;
    WriteTrace("LaunchUpgrade: cannot copy %s: %s\n", from.c_str(), ec.message().c_str());
    return false;
}
}  // namespace

int LaunchUpgrade(const std::string& address, WORD port, DWORD confId, DWORD password, const std::string& guidText,
                  const std::string& appDir)
{
    const std::string temp = appDir + "temp/";
    qv::MakeDirs(temp + "Language");
    std::error_code ec;
    bool copied = true;
    for (const auto& item : fs::directory_iterator(appDir + "Language", ec)) {
        if (item.is_regular_file(ec) && item.path().extension() == ".ini")
            copied = CopyOver(item.path().string(), temp + "Language/" + item.path().filename().string()) && copied;
    }
    for (const char* name : {"libQuvlF.so", "libQVJpeg.so", "Com.ini", "upgrade.pub"})
        copied = CopyOver(appDir + name, temp + name) && copied;
    copied = CopyOver(appDir + qv::GetExeBaseName() + ".ini", temp + qv::GetExeBaseName() + ".ini") && copied;
    const std::string program = temp + "QVUpgradeTmp";
    copied = CopyOver(appDir + "QVUpgrade", program) && copied;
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

UpgradeOutcome RunUpgrade(ILoginSteps& steps, const std::string& appDir)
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
    if (LaunchUpgrade(address, entry.wFileServerPort, entry.dwFileConfID, entry.dwFilePassword, guidText, appDir) < 0)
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

void StartUpgrade(ILoginSteps& steps, const std::string& appDir, QWidget* parent)
{
    if (const char* key = UpgradeOutcomeKey(RunUpgrade(steps, appDir)))
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString(key), 0, parent);
}
