// The recording player program QPlayer.

#include <QApplication>

#include <cstdlib>

#include "common/CrashReport.h"
#include "common/ui/DataDirRefusalBox.h"
#include "player/PlayerApp.h"

namespace {
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
}  // namespace

int main(int argc, char** argv)
{
    // Without a display Qt's default platform cannot start at all: the player then runs
    // offscreen, as the client does.
    if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The crash report goes to the data folder: a refused one is said before anything else.
    if (!DataDirRefusalBox::StartChecked(argv[0]))
        return 1;
    InstallCrashHandler();
    // Qt sees only the program's name: the one argument is a recording's path, which may
    // begin like one of Qt's own options.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    CPlayerApp player;
    if (!player.InitInstance(argc, argv))
        return 1;
    const int result = application.exec();
    player.ExitInstance();
    return result;
}
