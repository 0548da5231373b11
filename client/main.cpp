// The conference client program Quvelan.

#include <QApplication>

#include <cstdio>

#include "client/app/QuvelanApp.h"
#include "client/main/ClientMessage.h"
#include "common/CrashReport.h"
#include "common/ui/WindowMessageEvent.h"

int main(int argc, char** argv)
{
    InstallCrashHandler();
    QApplication application(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nobody can press a box that is never drawn: say it on standard error.
        SetClientMessagePresenter([](const std::string& title, const std::string& text, int) {
            std::fprintf(stderr, "Quvelan: %s: %s\n", title.c_str(), text.c_str());
            return IDOK;
        });
    }
    CQuvelanApp quvelan;
    const bool ran = quvelan.InitInstance(argc, argv);
    quvelan.ExitInstance();
    return ran ? 0 : 1;
}
