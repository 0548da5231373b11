#pragma once
// The interactive login: login dialog -> room list -> room entry, with the way back on
// every refusal, and the automatic login of the edition that has it. A version mismatch
// on the way starts the upgrade and ends the flow.

#include <string>

#include "client/app/LoginPrompt.h"

class CPasswordVault;
class ILoginSteps;
class QWidget;

class CLoginFlow {
public:
    // iniPath: the program's ini (remembered logins); appDir: the program folder.
    CLoginFlow(ILoginSteps& steps, const std::string& iniPath, const std::string& appDir,
               ILoginPrompt* prompt = nullptr, QWidget* parent = nullptr,
               CPasswordVault* vault = nullptr);

    // 1 when a room was entered, 0 when the user gave up or the upgrade started.
    int Login();
    bool UpgradeStarted() const { return m_bUpgradeStarted; }

private:
    ILoginSteps& m_steps;
    std::string m_iniPath;
    std::string m_appDir;
    ILoginPrompt* m_prompt;
    QWidget* m_parent;
    CPasswordVault* m_vault;
    bool m_bUpgradeStarted = false;
};
