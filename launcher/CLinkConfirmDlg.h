#pragma once
// The link handler's question before anything starts: which program, which server, which
// room, under which user name, and the password, which goes to the program on a pipe.
// Cancel is the default button, so a stray Enter starts nothing.

#include <string>

#include <QDialog>

#include "launcher/LinkRequest.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CLinkConfirmDlg : public QDialog {
public:
    // programPath: the registered program the link would start.
    CLinkConfirmDlg(const ST_LINK_REQUEST& request, const std::string& programPath, QWidget* parent = nullptr);

    // The question as shown (also what a headless run prints).
    static std::string Question(const ST_LINK_REQUEST& request, const std::string& programPath);

    std::string UserName() const;
    std::string Password() const;
    QLabel* QuestionLabel() const { return m_question; }
    QLabel* ErrorLabel() const { return m_error; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    void OnStart();

    QLabel* m_question = nullptr;
    QLabel* m_error = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
};
