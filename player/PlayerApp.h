#pragma once
// The recording player's application object: finds its folders, skin and language and
// runs the main window with the recording named on the command line.

#include <memory>
#include <string>

class CPlayerDlg;

class CPlayerApp {
public:
    CPlayerApp();
    ~CPlayerApp();
    // argv[1], when given, is the recording to open. False when nothing runs.
    bool InitInstance(int argc, const char* const* argv);
    void ExitInstance();
    CPlayerDlg* MainWindow() const { return m_dialog.get(); }
    const std::string& DataDir() const { return m_dataDir; }
    const std::string& Language() const { return m_language; }

private:
    std::string m_dataDir;
    std::string m_language;
    std::unique_ptr<CPlayerDlg> m_dialog;
};
