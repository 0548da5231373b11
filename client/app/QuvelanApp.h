#pragma once
// The conference client program's application object: start-up (single instance, paths,
// skin, language, folders, log, font), the login (from the command line the room-switch
// program writes, or interactive), then the main frame run modally until the user leaves.

#include <memory>
#include <string>

#include "client/app/CommandLine.h"
#include "client/app/NamedEvent.h"
#include "client/app/SingleInstance.h"

class CDlgAbout;
class ILoginPrompt;
class QMainFrame;
class QWidget;

class CQuvelanApp {
public:
    // The guard's name, also the text a second start shows.
    static constexpr const char* kInstanceName = "Vem会议";
    static constexpr const char* kAlreadyRunning = "程序已经存在!";

    CQuvelanApp();
    ~CQuvelanApp();
    CQuvelanApp(const CQuvelanApp&) = delete;
    CQuvelanApp& operator=(const CQuvelanApp&) = delete;

    static CQuvelanApp* Instance();

    // Start-up through the main frame's run; false when the program is to end at once.
    bool InitInstance(int argc, const char* const* argv);
    int ExitInstance();

    // false (after showing the text) when another instance holds the guard.
    bool CheckSingleInstance();
    // Picks the language file (empty name: the one the configuration ini names).
    void SelectLanguage(const std::string& name);
    // The interactive login; 1 when a room was entered.
    int Login(const std::string& appDir);
    // The command-line login; 1 when the room was entered.
    int CommandLineLogin(const std::string& appDir);
    // The about box, modeless.
    void OnAppAbout();

    // A prompt in place of the modal login dialogs (tests).
    void SetLoginPrompt(ILoginPrompt* prompt) { m_pPrompt = prompt; }
    const ST_COMMAND_LOGIN& CommandLogin() const { return m_cmdLogin; }
    QMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CDlgAbout* AboutBox() const { return m_pAboutDlg; }
    const CNamedEvent& Event() const { return m_event; }

private:
    ST_COMMAND_LOGIN m_cmdLogin;
    CDlgAbout* m_pAboutDlg = nullptr;
    CSingleInstance m_instance;
    CNamedEvent m_event;
    std::unique_ptr<QMainFrame> m_pMainFrame;
    ILoginPrompt* m_pPrompt = nullptr;
};

// Shows a start-up text before any skin exists: a plain message box on a desktop, a line
// on standard error in an offscreen run.
void ShowPlainMessage(const std::string& text);
