// QVUpgrade: the upgrade program the client starts from its "temp" folder when the server
// expects another client version. It downloads the installer and its signature from the
// file server, checks the signature and runs the installer silently.
//   QVUpgrade <file server> <port> <conference id> - <installer GUID> <installer path> <hide cancel>
// The "-" password arrives on standard input.

#include <string>

#include <QApplication>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/UiFont.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "tools/upgrade/CUpgradeDlg.h"
#include "tools/upgrade/QuvlFApi.h"
#include "tools/upgrade/UpgradeArgs.h"

int main(int argc, char** argv)
{
    const std::string dir = qv::GetExeDir();
    qv::MakeDirs(dir + "log", 0700);
    OpenModuleTraceLog(dir, "QVUpgrade");
    ST_UPGRADE_ARGS args;
    // The password is taken off the pipe and never written anywhere.
    if (!ParseUpgradeArgs(
            argc, argv, [] { return qv::ReadStdinSecret(256); }, args)) {
        WriteTrace("QVUpgrade: %d arguments, 7 expected\n", argc - 1);
        return 2;
    }
    WriteTrace("QVUpgrade: installer %s from %s:%s (room %s) into %s\n", argv[5], argv[1], argv[2], argv[3], argv[6]);

    QuvlFApi api;
    std::string why;
    if (!LoadQuvlF(dir, api, why)) {
        WriteTrace("QVUpgrade: no file transfer client: %s\n", why.c_str());
        return 1;
    }

    // Com.ini names the main ini file, whose [Language] picks the language file.
    InitSkinPathsAt(dir);
    const std::string mainIni = qv::IniFile::GetString("Find", "INI", "", dir + "Com.ini", 67);
    if (!mainIni.empty())
        g_strConfigIni = dir + qv::SafeBaseName(mainIni);
    SelectLanguageFile(qv::IniFile::GetString("Language", "Language", "English", g_strConfigIni, 260));

    // Qt sees the program's name alone: no argument from the server reaches its options.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    CreateUIFont();
    CUpgradeDlg dialog(args, api, dir);
    dialog.SetCurrentVersion(qv::IniFile::GetString("appinfo", "Version", "", g_strConfigIni, 19));
    dialog.exec();
    return 0;
}
