#pragma once
// The client's settings from the program's own ini file (section "appinfo"), read once
// at start-up; the options dialog writes some of them back to the file and to here.

#include <string>

#include "platform/WinTypes.h"

struct CClientSettings {
    std::string version;     // "Version", 19 characters at most
    std::string clientGuid;  // "clientguid"
    int port = 8869;
    BYTE layoutMode = 5;
    BYTE mainDisplay = 0;
    BYTE hideChat = 0;
    BYTE useTcp = 0;        // [VideoParam] UseTCP
    int cycleInterval = 6;  // seconds
    int useFileSend = 0;
    DWORD filePassword = 9374;  // "filepassword": what files sent to members carry
    int useMediaShare = 0;
    int useRemoteControl = 0;
    int useTr = 0;
    BYTE showPopDlg = 1;
    BYTE showSound = 1;
    std::string clientVersion;  // shown in the about box
    std::string clientName;     // "clientname"; empty: the interface language's name
    std::string recordPath;     // ends without a separator
    std::string receivePath;
    std::string soundFile;

    // Reads the user's settings from iniPath and the program's own facts (Version,
    // clientversion) from programIni, the copy in the program folder that an upgrade
    // replaces (iniPath's where that has none); folders default under dataDir (ending in
    // '/'), and the two folders are created when missing (one level).
    void Load(const std::string& iniPath, const std::string& dataDir, const std::string& programIni);
    // The program's name as shown: the setting, else the current interface language's, so
    // that it follows a language switch.
    std::string ClientName() const;
};

// The program's ini: the program file's path with ".ini" in place of its extension.
extern std::string g_strProgramIni;
extern CClientSettings g_clientSettings;

// 1 when the folder exists, else whether creating it (one level) worked; below the data
// folder through the checked folder.
int CreateFolder(const std::string& path);
