#include "player/PlayerApp.h"

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/ToolkitLanguage.h"
#include "common/ui/UiFont.h"
#include "platform/Paths.h"
#include "player/PlayerDlg.h"

CPlayerApp::CPlayerApp() = default;

CPlayerApp::~CPlayerApp()
{
    ExitInstance();
}

bool CPlayerApp::InitInstance(int argc, const char* const* argv)
{
    // The command line is one path, quoted by the client when it holds blanks (the shell
    // or the process start has taken the quotes off already).
    std::string startPath = argc > 1 && argv[1] != nullptr ? argv[1] : "";
    InitSkinPaths();
    m_dataDir = g_strDataDir;
    qv::MakeDirs(m_dataDir + "log");
    OpenModuleTraceLog(m_dataDir, qv::GetExeBaseName());
    CreateUIFont();
    LoadSkin();
    ChooseFirstLanguage();
    m_language = SelectLanguageFile(std::string());
    FollowInterfaceLanguage(m_language);
    m_dialog = std::make_unique<CPlayerDlg>(std::move(startPath));
    m_dialog->show();
    return true;
}

void CPlayerApp::ExitInstance()
{
    m_dialog.reset();
    FreeSkinLibrary();
}
