// QVLink: the handler of the suite's meeting links (quvelan://...), registered for the URL
// scheme by its .desktop entry. It checks the link, asks the user (naming the program,
// the server and the room) and only then starts the registered program through
// libQVLoad.so, with the password on a pipe.

#include <cstdio>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/UiFont.h"
#include "launcher/CLinkConfirmDlg.h"
#include "launcher/LinkRequest.h"
#include "launcher/QVLoad.h"
#include "platform/Paths.h"

namespace {

bool g_headless = false;

void Say(const std::string& text)
{
    WriteTrace("QVLink: %s\n", text.c_str());
    if (g_headless) {
        std::fprintf(stderr, "QVLink: %s\n", text.c_str());
        return;
    }
    QMessageBox::warning(nullptr, QString::fromStdString(LoadLangString("IDS_LINK_TITLE")),
                         QString::fromStdString(text));
}

std::string ReadLine()
{
    std::string line;
    char c = 0;
    while (line.size() < 256 && read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Without a screen the question goes to standard error and the answer ("yes", then the
// password) comes from standard input.
bool AskHeadless(const ST_LINK_REQUEST& request, const std::string& program, std::string& password)
{
    std::fprintf(stderr, "QVLink: %s [yes/no]\n", CLinkConfirmDlg::Question(request, program).c_str());
    std::fflush(stderr);
    const std::string answer = ReadLine();
    if (answer != "yes" && answer != "y")
        return false;
    password = ReadLine();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    InitSkinPaths();
    SelectLanguageFile("");
    qv::MakeDirs(g_strAppDir + "log");
    OpenModuleTraceLog(g_strAppDir, "QVLink");
    // Qt sees only the program's name: the link comes from a web page.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    g_headless = QGuiApplication::platformName() == QLatin1String("offscreen");
    CreateUIFont();

    ST_LINK_REQUEST request;
    std::string why = "IDS_LINK_BADSCHEME";
    if (argc != 2 || !qvlink::ParseLink(argv[1], request, why)) {
        Say(FormatLang(LoadLangString("IDS_LINK_BAD"), {LoadLangString(why)}));
        return 2;
    }
    const std::string program = qvload::LookUp(request.appId);
    if (program.empty() || access(program.c_str(), X_OK) != 0) {
        Say(FormatLang(LoadLangString("IDS_LINK_NOPROGRAM"), {request.appId}));
        return 3;
    }

    std::string password;
    if (g_headless) {
        if (!AskHeadless(request, program, password) || !qvlink::IsUserName(request.userName)) {
            WriteTrace("QVLink: declined\n");
            return 4;
        }
    } else {
        CLinkConfirmDlg dialog(request, program);
        if (dialog.exec() != QDialog::Accepted) {
            WriteTrace("QVLink: declined\n");
            return 4;
        }
        request.userName = dialog.UserName();
        password = dialog.Password();
    }
    WriteTrace("QVLink: starting %s for room %s on %s\n", request.appId.c_str(), request.roomId.c_str(),
               request.server.c_str());
    password += "\n";
    const int started = QVRunWithInput(request.appId.c_str(), qvlink::ClientParam(request).c_str(), password.c_str());
    std::fill(password.begin(), password.end(), '\0');
    if (started != 0) {
        Say(FormatLang(LoadLangString("IDS_LINK_NOSTART"), {program}));
        return 5;
    }
    return 0;
}
