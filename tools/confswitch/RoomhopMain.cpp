// Roomhop: restarts the conference client into another room after the chair moved this
// member. Started by the client; the password arrives on standard input (see RoomhopArgs.h).

#include <string>
#include <unistd.h>

#include <QApplication>
#include <QDir>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/UiFont.h"
#include "platform/DataDir.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "tools/confswitch/CRoomhopDlg.h"

namespace {

// With QUVELAN_SHOT_DIR set, every status the window shows is kept as a picture.
void SaveShot(CRoomhopDlg& dialog)
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (dir == nullptr || *dir == '\0')
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const QString name = QStringLiteral("Roomhop_state%1.png").arg(dialog.CurrentState());
    dialog.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
}

}  // namespace

int main(int argc, char** argv)
{
    InitSkinPaths();
    SelectLanguageFile("");
    qv::MakeDataDirs(g_strDataDir + "log", 0755);
    OpenModuleTraceLog(g_strDataDir, "Roomhop");
    ST_ROOMHOP_ARGS args;
    if (!ParseRoomhopArgs(
            argc, argv, [] { return qv::ReadStdinSecret(259); }, args))
        return 1;

    // Qt sees only the program's name: room data and addresses come from other members
    // and must never be read as Qt's own options (-platformpluginpath and the like).
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    CreateUIFont();
    CRoomhopDlg dialog(args, qv::GetExeDir() + "Quvelan", static_cast<int>(::getpid()));
    // Nobody can press OK on a screen that is never drawn: the outcome closes it there.
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    dialog.SetStatusListener([&dialog, offscreen] {
        SaveShot(dialog);
        if (offscreen && dialog.CurrentState() == CRoomhopDlg::kDone)
            dialog.accept();
    });
    dialog.show();
    SaveShot(dialog);
    dialog.exec();
    return 0;
}
