// The conference client program Quvelan.

#include <QApplication>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "client/app/QuvelanApp.h"
#include "client/panels/ClientMessage.h"
#include "client/panels/DlgCameraProperty.h"
#include "common/CrashReport.h"
#include "common/ui/DataDirRefusalBox.h"
#include "common/ui/WindowMessageEvent.h"

namespace {
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
}  // namespace

int main(int argc, char** argv)
{
    // A core file would hold the room's passwords and keys in the clear.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Without a display Qt's default platform cannot start at all; a client started from a
    // plain shell then runs offscreen, logged in from its command line.
    if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The crash report goes to the data folder: a refused one is said before anything else.
    if (!DataDirRefusalBox::StartChecked(argv[0]))
        return 1;
    InstallCrashHandler();
    // Qt sees only the program's name: the command line carries room data and addresses
    // that came from other members (a room switch, a web link), which must never be read
    // as Qt's own options (-platformpluginpath and the like).
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nobody can press a box that is never drawn: say it on standard error.
        SetClientMessagePresenter([](const std::string& title, const std::string& text, int) {
            std::fprintf(stderr, "Quvelan: %s: %s\n", title.c_str(), text.c_str());
            return IDOK;
        });
    }
    // The program ends when the login gives up or the main frame has closed, not when a
    // login dialog or a box closes.
    application.setQuitOnLastWindowClosed(false);
    // The video engine shows a camera's property page through the client's dialog.
    CDlgCameraProperty::Install();
    CQuvelanApp quvelan;
    bool ran = false;
    const bool started = quvelan.InitInstance(argc, argv, [&ran](bool entered) {
        ran = entered;
        QCoreApplication::exit(0);
    });
    if (started)
        application.exec();
    quvelan.ExitInstance();
    return ran ? 0 : 1;
}
