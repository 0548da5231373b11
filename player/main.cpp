// The recording player program QPlayer.

#include <QApplication>

#include "common/CrashReport.h"
#include "player/PlayerApp.h"

int main(int argc, char** argv)
{
    InstallCrashHandler();
    QApplication application(argc, argv);
    CPlayerApp player;
    if (!player.InitInstance(argc, argv))
        return 1;
    const int result = application.exec();
    player.ExitInstance();
    return result;
}
