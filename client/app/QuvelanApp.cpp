/*
 * Drives the client's life. InitInstance loads the skin and language, prepares the data folder and
 * log, builds the main frame, then starts either the command-line login or the dialog flow. Both
 * report to OnLoginEnded, which either drops the frame or opens it. When the frame finishes,
 * OnMainFrameEnded reports through m_finished. On an offscreen platform, Announce writes each step
 * to standard error.
 */
#include "client/app/QuvelanApp.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

#include "client/app/ConfClientSteps.h"
#include "client/app/DlgAbout.h"
#include "client/app/LoginError.h"
#include "client/app/LoginFlags.h"
#include "client/app/LoginFlow.h"
#include "client/app/LoginStepRunner.h"
#include "client/app/UpgradeLaunch.h"
#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/main/MainFrame.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/ToolkitLanguage.h"
#include "common/ui/UiFont.h"
#include "platform/DataDir.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {
// Set by the constructor and cleared by the destructor of the same instance; Instance returns it.
CQuvelanApp* g_pApp = nullptr;
}  // namespace

namespace {
bool IsOffscreen()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// What an offscreen run does, on standard error, since nothing of it can be seen: the
// text of key in the chosen language, each "%s" taking the next value.
void Announce(const char* key, std::initializer_list<std::string> values = {})
{
    if (!IsOffscreen())
        return;
    // The values fill the "%s" marks in order. "Log: %s" with "/d/log/a.log" gives "Log:
    // /d/log/a.log". Extra values are ignored, and marks left without a value stay as they are.
    std::string text = LoadLangString(key);
    std::size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        // The search goes on after the inserted value, so a value that itself holds "%s" is not
        // filled again.
        at += value.size();
    }
    std::fprintf(stderr, "Quvelan: %s\n", text.c_str());
}
}  // namespace

void ShowPlainMessage(const std::string& text)
{
    // Offscreen, nothing could close a message box, so the text goes to standard error instead.
    if (IsOffscreen()) {
        std::fprintf(stderr, "Quvelan: %s\n", text.c_str());
        return;
    }
    QMessageBox::information(nullptr, QStringLiteral("Quvelan"), QString::fromStdString(text));
}

CQuvelanApp::CQuvelanApp()
{
    g_pApp = this;
}

CQuvelanApp::~CQuvelanApp()
{
    // The runner goes first: its worker is joined before the steps and the frame that a running
    // step uses are destroyed.
    m_pRunner.reset();
    m_pFlow.reset();
    m_pSteps.reset();
    m_pMainFrame.reset();
    if (g_pApp == this)
        g_pApp = nullptr;
}

CQuvelanApp* CQuvelanApp::Instance()
{
    return g_pApp;
}

bool CQuvelanApp::CheckSingleInstance()
{
    // A second run only shows kAlreadyRunning and makes InitInstance return false.
    if (m_instance.Acquire(kInstanceName))
        return true;
    ShowPlainMessage(kAlreadyRunning);
    return false;
}

void CQuvelanApp::SelectLanguage(const std::string& name)
{
    FollowInterfaceLanguage(SelectLanguageFile(name));
}

// Returns false when nothing was started. true only means a login is under way; its end arrives
// through finished. Skin and language come first, because every later text and message is read
// through them.
bool CQuvelanApp::InitInstance(int argc, const char* const* argv, std::function<void(bool)> finished)
{
    if (!CheckSingleInstance())
        return false;

    InitSkinPaths();
    LoadSkin();
    ChooseFirstLanguage();
    SelectLanguage(std::string());
    const std::string dataDir = g_strDataDir;
    qv::MakeDataDirs(dataDir + "temp", 0755);
    // A failed chdir is only traced; start-up goes on in the current folder.
    if (chdir(dataDir.c_str()) != 0)
        WriteTrace("CQuvelanApp::InitInstance cannot enter %s\n", dataDir.c_str());
    // The log folder is created with permissions for its owner only.
    qv::MakeDataDirs(dataDir + "log", 0700);
    // Another client of this folder may hold the usual file: say which one this run writes.
    const std::string logFile = OpenModuleTraceLog(dataDir, qv::GetExeBaseName());
    if (logFile.empty())
        Announce("IDS_TERM_NOLOG", {dataDir + "log/"});
    else
        Announce("IDS_TERM_LOG", {logFile});
    LoadLoginFlags(g_strConfigIni.c_str());
    CreateUIFont();

    m_pMainFrame = std::make_unique<QMainFrame>();
    m_pMainFrame->SetAboutHandler([this] { OnAppAbout(); });
    WriteTrace("CQuvelanApp::InitInstance 1\n");

    m_finished = std::move(finished);
    auto ended = [this](int entered) { OnLoginEnded(entered); };
    if (ParseCommandLine(argc, argv, &m_cmdLogin)) {
        Announce("IDS_TERM_LOGIN", {m_cmdLogin.szServer, m_cmdLogin.szUserName, std::to_string(m_cmdLogin.dwConfID)});
        CommandLineLogin({g_strAppDir, dataDir}, ended);
    } else if (IsOffscreen()) {
        // No dialog can be answered on an offscreen screen.
        Announce("IDS_TERM_USAGE");
        m_pMainFrame.reset();
        return false;
    } else {
        Login({g_strAppDir, dataDir}, ended);
    }
    return true;
}

void CQuvelanApp::OnLoginEnded(int entered)
{
    // The command-line password is wiped once any login ends, whether or not it came from the
    // command line.
    std::fill(std::begin(m_cmdLogin.szPassword), std::end(m_cmdLogin.szPassword), '\0');
    if (!entered) {
        m_pMainFrame.reset();
        if (m_finished)
            m_finished(false);
        return;
    }
    // An event is created only when the command line named one; it is closed when the main frame
    // ends.
    if (m_cmdLogin.szEventName[0] != '\0')
        m_event.Create(m_cmdLogin.szEventName);
    if (const ST_CONFERENCE_INFO* room = m_pMainFrame->ConfInfo())
        Announce("IDS_TERM_ENTERED", {qv::ReadGbkField(room->szConfName, sizeof room->szConfName)});
    // Queued: the frame is destroyed after its own handler has returned.
    QObject::connect(
        m_pMainFrame.get(), &QDialog::finished, m_pMainFrame.get(), [this](int) { OnMainFrameEnded(); },
        Qt::QueuedConnection);
    m_pMainFrame->Create();
}

void CQuvelanApp::OnMainFrameEnded()
{
    Announce("IDS_TERM_CLOSED");
    m_event.Close();
    WriteTrace("CQuvelanApp::InitInstance 8\n");
    m_pMainFrame.reset();
    if (m_finished)
        m_finished(true);
}

// Shows text in the client's box and, once it closes, ends the login with 0.
void CQuvelanApp::RefuseCommandLine(const std::string& text, std::function<void(int)> done)
{
    OpenClientMessage(LoadLangString("IDS_QUVELAN"), text, nullptr, [done] { done(0); });
}

namespace {
// The defaults of -1 mean a step was not reached, so nothing reads as connected or entered unless
// its step said so.
struct CommandLineResult {
    int connected = -1;
    std::string text;  // the connect's error
    UpgradeOutcome upgrade = UpgradeOutcome::NotOffered;
    int entered = -1;
    WORD leftTime = 0;
};
}  // namespace

void CQuvelanApp::CommandLineLogin(const UpgradeFolders& folders, std::function<void(int)> done)
{
    m_pSteps = std::make_unique<CConfClientSteps>(*m_pMainFrame);
    m_pRunner = std::make_unique<CLoginStepRunner>();
    WriteTrace("CQuvelanApp::InitInstance 1\n");
    // The worker reaches the steps and the command through raw pointers; both belong to the app,
    // whose destructor joins the runner before dropping the steps.
    CConfClientSteps* steps = m_pSteps.get();
    // Read on the worker only; the UI thread wipes its password once the result is in.
    const ST_COMMAND_LOGIN* command = &m_cmdLogin;
    // The steps in their order on the worker; what they found is shown on the UI thread.
    m_pRunner->Post<CommandLineResult>(
        [steps, command, folders] {
            const ST_COMMAND_LOGIN& login = *command;
            CommandLineResult out;
            out.connected = steps->ConnectServer(login.szServer, out.text);
            // -4 means the server expects another version, so the upgrade runs on the worker as
            // well, and no entry is tried.
            if (out.connected == -4) {
                out.upgrade = RunUpgrade(*steps, folders);
                return out;
            }
            if (out.connected < 0)
                return out;
            WriteTrace("CQuvelanApp::InitInstance 1\n");
            // The room is named already: no room list, the entry itself checks the user.
            out.entered =
                steps->LoginConf(login.dwConfID, login.szUserName, login.szPassword, out.leftTime, login.bLoginFlag);
            WriteTrace("CQuvelanApp::InitInstance 1\n");
            return out;
        },
        [this, done = std::move(done)](CommandLineResult out) {
            // Each failure shows its text before done(0); an upgrade outcome without a language
            // key ends the login silently.
            if (out.connected == -4) {
                if (const char* key = UpgradeOutcomeKey(out.upgrade))
                    RefuseCommandLine(LoadLangString(key), done);
                else
                    done(0);
            } else if (out.connected < 0) {
                RefuseCommandLine(out.text, done);
            } else if (out.entered != 0) {
                OpenLoginError(out.entered, out.leftTime, nullptr, [done] { done(0); });
            } else {
                done(1);
            }
        });
}

void CQuvelanApp::Login(const UpgradeFolders& folders, std::function<void(int)> done)
{
    m_pSteps = std::make_unique<CConfClientSteps>(*m_pMainFrame);
    // The flow reads its remembered logins from the program ini; a null m_pPrompt lets the flow
    // open its dialogs itself.
    m_pFlow = std::make_unique<CLoginFlow>(*m_pSteps, g_strProgramIni, folders, m_pPrompt);
    m_pFlow->Start(std::move(done));
}

int CQuvelanApp::ExitInstance()
{
    // Also drops an about dialog that is still open.
    delete m_pAboutDlg;
    m_pAboutDlg = nullptr;
    FreeSkinLibrary();
    return 0;
}

void CQuvelanApp::OnAppAbout()
{
    // Each call replaces any earlier about dialog with a new one, centred on the primary screen's
    // free area when a screen exists.
    delete m_pAboutDlg;
    m_pAboutDlg = new CDlgAbout();
    m_pAboutDlg->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = m_pAboutDlg->frameGeometry();
        area.moveCenter(screen->availableGeometry().center());
        m_pAboutDlg->move(area.topLeft());
    }
    m_pAboutDlg->show();
    m_pAboutDlg->raise();
    // Keys go to it, so Esc closes it.
    m_pAboutDlg->activateWindow();
}
