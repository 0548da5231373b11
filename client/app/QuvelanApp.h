#pragma once
// The conference client program's application object: start-up (single instance, paths,
// skin, language, folders, log, font), the login (from the command line the room-switch
// program writes, or interactive), then the main frame until the user leaves. Everything
// after the start-up's first steps runs from the application's event loop: the login's
// network steps on a worker, its dialogs opened, never run in a loop of their own.

#include <functional>
#include <memory>
#include <string>

#include "client/app/CommandLine.h"
#include "common/NamedEvent.h"
#include "client/app/SingleInstance.h"
#include "client/app/UpgradeLaunch.h"

class CConfClientSteps;
class CDlgAbout;
class CLoginFlow;
class CLoginStepRunner;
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

    // Start-up up to the login, which it starts; false when the program is to end at once.
    // Otherwise the event loop carries on: the login, then the main frame, and finished
    // (true when a room was entered and the main frame ran) once that is over.
    bool InitInstance(int argc, const char* const* argv, std::function<void(bool ran)> finished);
    int ExitInstance();

    // false (after showing the text) when another instance holds the guard.
    bool CheckSingleInstance();
    // Picks the language file (empty name: the one the configuration ini names).
    void SelectLanguage(const std::string& name);
    // The interactive login; done(1) when a room was entered.
    void Login(const UpgradeFolders& folders, std::function<void(int entered)> done);
    // The command-line login; done(1) when the room was entered.
    void CommandLineLogin(const UpgradeFolders& folders, std::function<void(int entered)> done);
    // The about box, modeless.
    void OnAppAbout();

    // A prompt in place of the modal login dialogs (tests).
    void SetLoginPrompt(ILoginPrompt* prompt) { m_pPrompt = prompt; }
    const ST_COMMAND_LOGIN& CommandLogin() const { return m_cmdLogin; }
    QMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CDlgAbout* AboutBox() const { return m_pAboutDlg; }
    const CNamedEvent& Event() const { return m_event; }

private:
    void OnLoginEnded(int entered);
    void OnMainFrameEnded();
    // The command line's refusal shown, then done(0).
    void RefuseCommandLine(const std::string& text, std::function<void(int)> done);

    ST_COMMAND_LOGIN m_cmdLogin;
    CDlgAbout* m_pAboutDlg = nullptr;
    CSingleInstance m_instance;
    CNamedEvent m_event;
    std::unique_ptr<QMainFrame> m_pMainFrame;
    ILoginPrompt* m_pPrompt = nullptr;
    std::function<void(bool)> m_finished;
    std::unique_ptr<CConfClientSteps> m_pSteps;
    std::unique_ptr<CLoginFlow> m_pFlow;
    // Gone first: its worker calls the main frame's client base.
    std::unique_ptr<CLoginStepRunner> m_pRunner;
};

// Shows a start-up text before any skin exists: a plain message box on a desktop, a line
// on standard error in an offscreen run.
void ShowPlainMessage(const std::string& text);
