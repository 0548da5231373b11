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
#include "client/app/UpgradeLaunch.h"
#include "client/main/ClientMessage.h"
#include "client/main/ClientSettings.h"
#include "client/main/MainFrame.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {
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
    std::string text = LoadLangString(key);
    std::size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        at += value.size();
    }
    std::fprintf(stderr, "Quvelan: %s\n", text.c_str());
}
}  // namespace

void ShowPlainMessage(const std::string& text)
{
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
    if (m_instance.Acquire(kInstanceName))
        return true;
    ShowPlainMessage(kAlreadyRunning);
    return false;
}

void CQuvelanApp::SelectLanguage(const std::string& name)
{
    SelectLanguageFile(name);
}

bool CQuvelanApp::InitInstance(int argc, const char* const* argv)
{
    if (!CheckSingleInstance())
        return false;

    InitSkinPaths();
    LoadSkin();
    ChooseFirstLanguage();
    SelectLanguage(std::string());
    const std::string appDir = g_strAppDir;
    qv::MakeDirs(appDir + "temp");
    if (chdir(appDir.c_str()) != 0)
        WriteTrace("CQuvelanApp::InitInstance cannot enter %s\n", appDir.c_str());
    qv::MakeDirs(appDir + "log");
    // Another client of this folder may hold the usual file: say which one this run writes.
    const std::string logFile = OpenModuleTraceLog(appDir, qv::GetExeBaseName());
    if (logFile.empty())
        Announce("IDS_TERM_NOLOG", {appDir + "log/"});
    else
        Announce("IDS_TERM_LOG", {logFile});
    LoadLoginFlags(g_strConfigIni.c_str());
    CreateUIFont();

    m_pMainFrame = std::make_unique<QMainFrame>();
    WriteTrace("CQuvelanApp::InitInstance 1\n");

    int entered = 0;
    if (ParseCommandLine(argc, argv, &m_cmdLogin)) {
        Announce("IDS_TERM_LOGIN",
                 {m_cmdLogin.szServer, m_cmdLogin.szUserName, std::to_string(m_cmdLogin.dwConfID)});
        entered = CommandLineLogin(appDir);
    } else if (IsOffscreen()) {
        // No dialog can be answered on an offscreen screen.
        Announce("IDS_TERM_USAGE");
    } else {
        entered = Login(appDir);
    }
    std::fill(std::begin(m_cmdLogin.szPassword), std::end(m_cmdLogin.szPassword), '\0');
    if (!entered) {
        m_pMainFrame.reset();
        return false;
    }

    if (m_cmdLogin.szEventName[0] != '\0')
        m_event.Create(m_cmdLogin.szEventName);
    if (const ST_CONFERENCE_INFO* room = m_pMainFrame->ConfInfo())
        Announce("IDS_TERM_ENTERED", {qv::ReadGbkField(room->szConfName, sizeof room->szConfName)});
    m_pMainFrame->DoModal();
    Announce("IDS_TERM_CLOSED");
    m_event.Close();
    WriteTrace("CQuvelanApp::InitInstance 8\n");
    m_pMainFrame.reset();
    return true;
}

int CQuvelanApp::CommandLineLogin(const std::string& appDir)
{
    QMainFrame& frame = *m_pMainFrame;
    CConfClientSteps steps(frame);
    WriteTrace("CQuvelanApp::InitInstance 1\n");
    std::string errorText;
    const int connected = steps.ConnectServer(m_cmdLogin.szServer, errorText);
    if (connected == -4) {
        StartUpgrade(steps, appDir);
        return 0;
    }
    if (connected < 0) {
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), errorText, 0, nullptr);
        return 0;
    }
    WriteTrace("CQuvelanApp::InitInstance 1\n");
    // The room list answers for the user and password before the room is entered; its
    // refusal text is shown by the step itself.
    std::vector<ST_CONF_LIST_ITEM> rooms;
    if (steps.GetConfList(m_cmdLogin.szUserName, m_cmdLogin.szPassword, rooms) != 1)
        return 0;
    WORD leftTime = 0;
    const int result = steps.LoginConf(m_cmdLogin.dwConfID, m_cmdLogin.szUserName,
                                       m_cmdLogin.szPassword, leftTime, m_cmdLogin.bLoginFlag);
    WriteTrace("CQuvelanApp::InitInstance 1\n");
    if (result != 0) {
        ShowLoginError(result, leftTime);
        return 0;
    }
    return 1;
}

int CQuvelanApp::Login(const std::string& appDir)
{
    CConfClientSteps steps(*m_pMainFrame);
    CLoginFlow flow(steps, g_strProgramIni, appDir, m_pPrompt);
    return flow.Login();
}

int CQuvelanApp::ExitInstance()
{
    delete m_pAboutDlg;
    m_pAboutDlg = nullptr;
    FreeSkinLibrary();
    return 0;
}

void CQuvelanApp::OnAppAbout()
{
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
}
