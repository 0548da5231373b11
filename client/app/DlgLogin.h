#pragma once
// The login dialog (107): the conference server (a remembered one or typed), user name
// and password; Next connects on a worker thread while "connecting..." runs, and the
// dialog ends with OK once connected and the versions match. It ends with Cancel when the
// user cancels or the server expects another version (UpgradeFlag tells them apart).
// The dialog object keeps what was typed between runs.

#include <QFont>
#include <QRect>
#include <string>
#include <thread>
#include <vector>

#include "client/app/LoginStore.h"
#include "common/PasswordVault.h"
#include "common/ui/BitmapDialog.h"

class ILoginSteps;
class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class CTransparentStatic;
class QCheckBox;
class QTimer;

class CDlgLogin : public CBitmapDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 107;
    enum : int {
        IDC_SERVER = 1010,
        IDC_REMEMBER = 1068,
        IDC_AUTOLOGIN = 1069,
        IDC_USERNAME = 1016,
        IDC_PASSWORD = 1017,
        IDC_TITLE = 1098,
        IDC_SERVER_LABEL = 2015,
        IDC_USER_LABEL = 1099,
        IDC_PASSWORD_LABEL = 1100,
        IDC_REMEMBER_LABEL = 1101,
        IDC_AUTOLOGIN_LABEL = 1102,
        IDC_NEXT = 1001,
        kConnectTimer = 1000,
        kMaxUserName = 20,
        kMaxPassword = 15,
        kMaxServerText = 256,
    };

    // iniPath: the program's ini, where the remembered logins are.
    CDlgLogin(ILoginSteps* steps, const std::string& iniPath, QWidget* parent = nullptr,
              CPasswordVault* vault = nullptr);
    ~CDlgLogin() override;

    // Next: checks the fields and starts the connect.
    void OnNext();
    void OnServerSelChange(int index);
    // After a room was entered: remembers the server, user and (when asked) password.
    void SaveLoginSettings();

    const std::string& UserName() const { return m_strUserName; }
    const std::string& Password() const { return m_strPassword; }
    // After OK: the server text as remembered ("a;b:Name" for a named entry).
    const std::string& ServerText() const { return m_strServer; }
    // The part of the server text that is connected to.
    std::string ServerAddress() const;
    bool UpgradeFlag() const { return m_bUpgrade != 0; }
    bool IsConnecting() const { return m_bConnecting != 0; }
    bool RememberPassword() const { return m_bRemember != 0; }
    // The text drawn in the connecting rectangle now.
    QString ConnectingText() const;
    // Timer 1000 while connecting: one dot more, up to six, then one again.
    void OnConnectTimer();

    CSkinComboBox* ServerCombo() const { return m_server; }
    CSkinEdit* UserEdit() const { return m_user; }
    CSkinEdit* PasswordEdit() const { return m_password; }
    QCheckBox* RememberCheck() const { return m_remember; }
    CSkinButton* NextButton() const { return m_next; }

    // While a connect runs, Cancel is kept and ends the dialog when the connect ends.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog();
    void LoadLoginSettings();
    void ReadControls();
    // The remembered entry the combo's text names, or -1.
    int SelectedEntry() const;
    void EnableInput(bool enable);
    void OnConnectDone(int result, const std::string& errorText);
    void EndWithOk();

    ILoginSteps* m_steps;
    std::string m_iniPath;
    CPasswordVault m_ownVault;
    CLoginStore m_store;

    CSkinComboBox* m_server;
    QCheckBox* m_remember;
    QCheckBox* m_autoLogin;
    CSkinEdit* m_user;
    CSkinEdit* m_password;
    CTransparentStatic* m_title;
    CSkinButton* m_next;
    CSkinButton* m_cancel;
    QTimer* m_timer;

    std::string m_strUserName;
    std::string m_strPassword;
    int m_bRemember = 0;
    std::string m_strServer;
    int m_bAutoLogin = 0;
    int m_bUpgrade = 0;
    std::vector<std::string> m_entries;    // the remembered server texts, by combo index
    std::vector<std::string> m_addresses;  // the part before ":" of each
    QRect m_rcConnecting{12, 50, 318, 15};
    QFont m_fontSemiBold;
    int m_bConnecting = 0;
    int m_bCancelPending = 0;  // Cancel pressed while connecting
    int m_nDots = 0;
    int m_nDrawDots = 0;
    std::thread m_worker;
};
