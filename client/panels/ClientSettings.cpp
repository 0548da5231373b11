/*
 * Loads CClientSettings from ini files and creates the two folders it needs. Load reads most keys
 * from section "appinfo" of iniPath, with defaults that match the struct's initializers. Version
 * and clientversion are looked up in programIni first and fall back to iniPath only when empty
 * there. The three path settings default under dataDir and lose any trailing slashes. CreateFolder
 * opens the parent folder through qv::OpenFolderOf and creates only the last component relative to
 * that descriptor.
 */
#include "client/panels/ClientSettings.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/LangText.h"
#include "common/SuiteVersion.h"
#include "platform/DataDir.h"
#include "platform/IniFile.h"

std::string g_strProgramIni;
CClientSettings g_clientSettings;

namespace {
constexpr const char* kApp = "appinfo";

// The int is cut to a byte, so a stored 300 reads as 44.
BYTE ReadByte(const char* key, int def, const std::string& path)
{
    return static_cast<BYTE>(qv::IniFile::GetInt(kApp, key, def, path));
}

std::string ReadPath(const char* key, const std::string& def, const std::string& path)
{
    std::string value = qv::IniFile::GetString(kApp, key, "", path, 259);
    // A key that is missing or empty takes def.
    if (value.empty())
        value = def;
    // Trailing slashes are stripped but a lone "/" is kept: "/data//" becomes "/data".
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    return value;
}

// The user's copy of the ini is made once: what only an install changes is read where the
// install puts it, so a replaced program folder announces its own version at once.
std::string ReadProgramFact(const char* key, const std::string& def, const std::string& programIni,
                            const std::string& iniPath)
{
    std::string value = qv::IniFile::GetString(kApp, key, "", programIni, 19);
    // A non-empty value in programIni wins over iniPath, and def applies only when both are empty.
    return value.empty() ? qv::IniFile::GetString(kApp, key, def, iniPath, 19) : value;
}
}  // namespace

int CreateFolder(const std::string& path)
{
    // Below the data folder through the checked folder (no link followed), never by the plain path.
    std::string name;
    const int dir = qv::OpenFolderOf(path, name);
    // OpenFolderOf fails with -1; otherwise name holds the last path component.
    if (dir == -1)
        return 0;
    struct stat st {};
    // The link is not followed only when a real descriptor was opened. With AT_FDCWD the name is
    // checked like a plain stat.
    const bool there =
        fstatat(dir, name.c_str(), &st, dir == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    // mkdirat makes one level. If a non-folder already has that name, it fails and the result is
    // 0.
    const bool made = there || mkdirat(dir, name.c_str(), 0755) == 0;
    // AT_FDCWD is not an open descriptor and must not be closed. A real one is closed whether or
    // not the folder was made.
    if (dir != AT_FDCWD)
        close(dir);
    return made ? 1 : 0;
}

void CClientSettings::Load(const std::string& iniPath, const std::string& dataDir, const std::string& programIni)
{
    version = ReadProgramFact("Version", "", programIni, iniPath);
    clientGuid = qv::IniFile::GetString(kApp, "clientguid", "", iniPath, 36);
    port = qv::IniFile::GetInt(kApp, "port", 8869, iniPath);
    layoutMode = ReadByte("layoutmode", 5, iniPath);
    mainDisplay = ReadByte("maindisplay", 0, iniPath);
    hideChat = ReadByte("hidechat", 0, iniPath);
    useTcp = static_cast<BYTE>(qv::IniFile::GetInt("VideoParam", "UseTCP", 0, iniPath));
    cycleInterval = qv::IniFile::GetInt(kApp, "cycleinterval", 6, iniPath);
    useFileSend = qv::IniFile::GetInt(kApp, "usefilesend", 0, iniPath);
    filePassword = static_cast<DWORD>(qv::IniFile::GetInt(kApp, "filepassword", 9374, iniPath));
    useMediaShare = qv::IniFile::GetInt(kApp, "usemp", 0, iniPath);
    useRemoteControl = qv::IniFile::GetInt(kApp, "userc", 0, iniPath);
    useTr = qv::IniFile::GetInt(kApp, "usetr", 0, iniPath);
    showPopDlg = ReadByte("showpopdlg", 1, iniPath);
    showSound = ReadByte("showsound", 1, iniPath);
    clientVersion = ReadProgramFact("clientversion", QvSuiteVersion(), programIni, iniPath);
    clientName = qv::IniFile::GetString(kApp, "clientname", "", iniPath, 63);
    recordPath = ReadPath("recordpath", dataDir + "sRec", iniPath);
    receivePath = ReadPath("rfilepath", dataDir + "receivefile", iniPath);
    soundFile = ReadPath("soundfilepath", dataDir + "toy.wav", iniPath);
    // Results are ignored: Load finishes even when a folder cannot be made.
    CreateFolder(recordPath);
    CreateFolder(receivePath);
}

std::string CClientSettings::ClientName() const
{
    // Looked up on each call rather than stored, so clientName stays empty.
    return clientName.empty() ? LoadLangString("IDS_QUVELAN") : clientName;
}
