/*
 * Builds the link confirmation dialog with the question text from Question, a user name field
 * filled from the request, a masked password field, a hidden error label and Start and Cancel
 * buttons. Start runs OnStart, which checks the typed name with qvlink::UserNameRefusal. A refused
 * name shows its message in the error label and keeps the dialog open; a taken name accepts it.
 * Cancel rejects. UserName and Password read the fields, so they give the answer once exec has
 * returned Accepted.
 */
#include "launcher/CLinkConfirmDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/LangText.h"
#include "common/ui/UiFont.h"

namespace {

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

}  // namespace

std::string CLinkConfirmDlg::Question(const ST_LINK_REQUEST& request, const std::string& programPath)
{
    // The placeholders are filled in order: the program path, the server with ":port" when the
    // link gave a port, and the room id.
    return FormatLang(LoadLangString("IDS_LINK_ASK"), {programPath, qvlink::ServerText(request), request.roomId});
}

CLinkConfirmDlg::CLinkConfirmDlg(const ST_LINK_REQUEST& request, const std::string& programPath, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(Lang("IDS_LINK_TITLE"));
    setFont(g_fontUI);
    m_question = new QLabel(QString::fromStdString(Question(request, programPath)), this);
    m_question->setWordWrap(true);
    // Plain text keeps characters in the path, server or room from being read as rich-text markup.
    m_question->setTextFormat(Qt::PlainText);
    m_user = new QLineEdit(QString::fromStdString(request.userName), this);
    // maxLength counts QString units, not UTF-8 bytes, so a name under this limit can still be
    // refused by IsUserName's 63-byte limit when OnStart runs.
    m_user->setMaxLength(static_cast<int>(qvlink::kMaxUserName));
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(255);
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_error->hide();
    m_start = new QPushButton(Lang("IDS_LINK_START"), this);
    m_cancel = new QPushButton(Lang("IDS_LINK_CANCEL"), this);
    // With autoDefault off here and Cancel as the default, Return pressed in either field rejects
    // the dialog rather than starting anything.
    m_start->setAutoDefault(false);
    m_cancel->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(Lang("IDS_LINK_USER"), m_user);
    form->addRow(Lang("IDS_LINK_PASSWORD"), m_password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_question);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_cancel->setFocus();
}

void CLinkConfirmDlg::OnStart()
{
    // An empty name gives IDS_LINK_ASKUSER and any other refused name gives IDS_LINK_BADUSERNAME.
    // The dialog stays open for another try, and the error label stays shown until it closes.
    if (const char* refusal = qvlink::UserNameRefusal(UserName())) {
        m_error->setText(Lang(refusal));
        m_error->show();
        return;
    }
    accept();
}

std::string CLinkConfirmDlg::UserName() const
{
    return m_user->text().toStdString();
}

std::string CLinkConfirmDlg::Password() const
{
    return m_password->text().toStdString();
}
