// QVLink: the handler of the suite's meeting links (quvelan://...), registered for the URL
// scheme by its .desktop entry. It checks the link, asks the user (naming the program,
// the server and the room) and only then starts the registered program through
// libQVLoad.so, with the password on a pipe. A program that ends as soon as it is started
// (a library missing, a broken installation) is reported, not left for the user to wonder.

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/DataDirRefusalBox.h"
#include "common/ui/UiFont.h"
#include "launcher/CLinkConfirmDlg.h"
#include "launcher/LinkRequest.h"
#include "launcher/QVLoad.h"
#include "platform/DataDir.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

// How long a started program is watched for ending at once.
constexpr qint64 kStartWatchMs = 3000;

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

// The exit status of a program that ended within kStartWatchMs; nullopt while it runs.
// The event loop keeps turning meanwhile: the process is polled, never waited on.
std::optional<int> EndedAtOnce(int pid)
{
    std::optional<int> status;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        status = qv::WaitProcess(pid, 0);
        if (status || clock.elapsed() >= kStartWatchMs)
            loop.quit();
    });
    clock.start();
    poll.start();
    loop.exec();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // A link opened from a web page has no terminal: a refused data folder is said in a window.
    if (!DataDirRefusalBox::StartChecked(argv[0]))
        return 1;
    InitSkinPaths();
    SelectLanguageFile("");
    qv::MakeDataDirs(g_strDataDir + "log", 0755);
    OpenModuleTraceLog(g_strDataDir, "QVLink");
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
        if (!AskHeadless(request, program, password)) {
            WriteTrace("QVLink: declined\n");
            return 4;
        }
        if (const char* refusal = qvlink::UserNameRefusal(request.userName)) {
            Say(LoadLangString(refusal));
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
    const int pid = qvload::Start(request.appId, qvlink::ClientParam(request), password.c_str());
    std::fill(password.begin(), password.end(), '\0');
    if (pid <= 0) {
        Say(FormatLang(LoadLangString("IDS_LINK_NOSTART"), {program}));
        return 5;
    }
    if (const std::optional<int> status = EndedAtOnce(pid); status && *status != 0) {
        Say(FormatLang(LoadLangString("IDS_LINK_ENDED"), {program, std::to_string(*status)}));
        return 6;
    }
    return 0;
}
