/*
 * Runs the login dialog. It fills the server combo from CLoginStore's remembered entries, checks
 * the typed fields, and connects on a worker thread while a one-second timer animates dots. OnNext
 * starts the worker, which calls ILoginSteps::ConnectServer and queues OnConnectDone back onto the
 * dialog's thread; that call joins the worker and then accepts, rejects for an upgrade, or shows
 * the error text. m_bConnecting blocks a second connect and turns Cancel and close into
 * m_bCancelPending, which is acted on only when the connect ends.
 */
#include "client/app/DlgLogin.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "client/app/LoginBackground.h"
#include "client/app/LoginFlags.h"
#include "client/app/LoginSteps.h"
#include "client/main/ServerText.h"
#include "client/panels/ClientMessage.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/SkinEdit.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"

namespace {
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

template <class T>
T* Place(T* control, int id, int x, int y, int w, int h)
{
    SetCtrlId(control, id);
    control->setGeometry(x, y, w, h);
    return control;
}

CTransparentStatic* Label(QWidget* parent, int id, int x, int y, int w, int h)
{
    auto* label = Place(new CTransparentStatic(parent), id, x, y, w, h);
    label->setText(QString());
    return label;
}
}  // namespace

CDlgLogin::CDlgLogin(ILoginSteps* steps, const std::string& iniPath, QWidget* parent, CPasswordVault* vault)
    : CBitmapDialog(kDialogId, parent),
      m_steps(steps),
      m_iniPath(iniPath),
      m_store(iniPath, vault ? vault : &m_ownVault),
      m_fontSemiBold(EnlargedFont(g_fontUI, 1, QFont::DemiBold))
{
    // A label is at least one line of the UI font high, so no descender is cut off.
    const int kLabelHeight = std::max(16, QFontMetrics(g_fontUI).height());
    m_server = Place(new CSkinComboBox(this, true), IDC_SERVER, 126, 89, 180, 20);
    m_remember = Place(new QCheckBox(this), IDC_REMEMBER, 26, 196, 14, 16);
    m_autoLogin = Place(new QCheckBox(this), IDC_AUTOLOGIN, 26, 213, 14, 16);
    m_user = Place(new CSkinEdit(this), IDC_USERNAME, 126, 124, 180, 16);
    m_password = Place(new CSkinEdit(this), IDC_PASSWORD, 126, 157, 180, 16);
    m_title = Label(this, IDC_TITLE, 114, 11, 196, 21);
    Label(this, IDC_SERVER_LABEL, 0, 92, 105, kLabelHeight);
    Label(this, IDC_USER_LABEL, 0, 126, 105, kLabelHeight);
    Label(this, IDC_PASSWORD_LABEL, 0, 157, 105, kLabelHeight);
    Label(this, IDC_REMEMBER_LABEL, 43, 196, 120, kLabelHeight)->SetLeftAlign();
    Label(this, IDC_AUTOLOGIN_LABEL, 43, 213, 120, kLabelHeight)->SetLeftAlign();
    m_next = Place(new CSkinButton(false, this), IDC_NEXT, 170, 196, 55, 22);
    m_cancel = Place(new CSkinButton(false, this), IDCANCEL, 253, 196, 55, 22);
    // Input limits: 20 characters for the user name, 15 for the password, 256 for the server text.
    m_user->setMaxLength(kMaxUserName);
    m_password->setMaxLength(kMaxPassword);
    m_password->setEchoMode(QLineEdit::Password);
    m_server->lineEdit()->setMaxLength(kMaxServerText);
    m_timer = new QTimer(this);
    // One tick a second drives the connecting dots.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { OnConnectTimer(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { OnNext(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { reject(); });
    connect(m_server, qOverload<int>(&QComboBox::activated), this, [this](int index) { OnServerSelChange(index); });
    connect(m_server, &CSkinComboBox::enterPressed, this, [this] { OnNext(); });
    // Runs last because it uses every control created above.
    OnInitDialog();
}

CDlgLogin::~CDlgLogin()
{
    // Destroying a joinable std::thread calls std::terminate, so a still-running or unjoined
    // worker is joined first.
    if (m_worker.joinable())
        m_worker.join();
}

void CDlgLogin::OnInitDialog()
{
    LocalizeDialog(this, kDialogId);
    setWindowTitle(Q(LoadLangString("IDS_QUVELAN")));

    LoadLoginSettings();
    m_bAutoLogin = g_loginFlags.nAutoLogin;
    m_autoLogin->setChecked(m_bAutoLogin != 0);
    const bool alderon = g_loginFlags.nVerAlderon != 0;
    // The auto-login box and its label are shown only when nVerAlderon is set; the title is hidden
    // when nVerBrisko is set.
    m_autoLogin->setVisible(alderon);
    GetDlgItem(this, IDC_AUTOLOGIN_LABEL)->setVisible(alderon);
    m_title->setVisible(g_loginFlags.nVerBrisko == 0);

    // LoadLoginSettings leaves the edit text empty, so with any remembered entry the first is
    // chosen and its user and password are filled in.
    if (m_server->currentText().isEmpty() && m_server->count() > 0) {
        m_server->setCurrentIndex(0);
        m_strServer = m_entries[0];
        OnServerSelChange(0);
    }

    m_title->SetBoldFont();
    for (QWidget* w : std::initializer_list<QWidget*>{m_server, m_user, m_password, m_next, m_cancel})
        w->setFont(g_fontUI);
    for (CSkinButton* button : {m_next, m_cancel}) {
        button->SetBitmaps(119, 116, 118, 117);
        button->SetDrawCaption(true);
    }
    m_next->setText(Q(LoadLangString("IDS_NEXT")));
    m_cancel->setText(Q(LoadLangString("IDS_POPCANCEL")));
    m_server->SetBorderColor(g_SkinInfo.crLine);
    m_user->SetBorderColor(g_SkinInfo.crLine);
    m_password->SetBorderColor(g_SkinInfo.crLine);

    LoadDialogPicture(this, "Login");
    resize(344, 245);
    SetRoundCorners(this);
    m_server->setFocus();
}

void CDlgLogin::LoadLoginSettings()
{
    m_entries = m_store.ServerTexts();
    m_addresses.clear();
    m_server->clear();
    for (const std::string& entry : m_entries) {
        std::string address, display;
        // Splits each remembered entry into the address that is dialled and the text the combo
        // shows; for "a;b:Name" the address is "a;b".
        CLoginStore::SplitEntry(entry, &address, &display);
        m_addresses.push_back(address);
        m_server->addItem(Q(display));
    }
    m_server->setEditText(QString());
    m_bRemember = m_store.RememberPassword() ? 1 : 0;
    m_remember->setChecked(m_bRemember != 0);
}

void CDlgLogin::OnServerSelChange(int index)
{
    // An index outside the remembered entries, such as -1 for typed text, changes nothing.
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return;
    const std::string user = m_store.UserName(index);
    // An entry remembered without a user name leaves the typed user and password fields alone.
    if (user.empty())
        return;
    m_strUserName = user;
    m_user->setText(Q(user));
    // Another server's password never carries over to this one.
    m_strPassword = m_store.Password(index);
    m_password->setText(Q(m_strPassword));
}

int CDlgLogin::SelectedEntry() const
{
    const QString text = m_server->currentText();
    // Matches by shown text, and the first equal item wins; typed text that matches no item gives
    // -1.
    for (int i = 0; i < m_server->count(); ++i) {
        if (m_server->itemText(i) == text)
            return i;
    }
    return -1;
}

std::string CDlgLogin::ServerAddress() const
{
    std::string address;
    CLoginStore::SplitEntry(m_strServer, &address, nullptr);
    return address;
}

void CDlgLogin::ReadControls()
{
    m_strServer = m_server->currentText().trimmed().toStdString();
    m_strUserName = m_user->text().toStdString();
    m_strPassword = m_password->text().toStdString();
    m_bRemember = m_remember->isChecked() ? 1 : 0;
    m_bAutoLogin = m_autoLogin->isChecked() ? 1 : 0;
}

void CDlgLogin::OnNext()
{
    if (m_bConnecting)
        return;
    // Each check below stops at the first empty field and focuses it: server, then user, then
    // password.
    ReadControls();
    if (m_strServer.empty()) {
        m_server->setFocus();
        return;
    }
    if (m_strUserName.empty()) {
        m_user->setFocus();
        return;
    }
    if (m_strPassword.empty()) {
        m_password->setFocus();
        return;
    }
    const int entry = SelectedEntry();
    // A named entry connects to its address; a typed text may still name servers with a
    // display name, so the part before ":" is what is dialled either way.
    std::string address = entry >= 0 ? m_addresses[static_cast<std::size_t>(entry)] : m_strServer;
    if (entry < 0)
        CLoginStore::SplitEntry(m_strServer, &address, nullptr);
    // A text that names no server (":8869") is not dialled, as an empty one.
    if (CServerText::Servers(address, 1).empty()) {
        m_server->setFocus();
        return;
    }

    // The flags are set before the worker starts, so a Cancel pressed at once is already deferred.
    m_bConnecting = 1;
    m_bCancelPending = 0;
    m_nDots = 0;
    EnableInput(false);
    // Draws the first dot now instead of one second later.
    OnConnectTimer();
    m_timer->start();
    // Assigning a new thread to a joinable std::thread calls std::terminate, so any earlier worker
    // is joined first.
    if (m_worker.joinable())
        m_worker.join();
    // The address is captured by value; this is captured by pointer, which is safe only because
    // the destructor joins the worker.
    m_worker = std::thread([this, address] {
        std::string errorText;
        // Without steps the result is -1, which ends in the error message with an empty text.
        const int result = m_steps ? m_steps->ConnectServer(address, errorText) : -1;
        // The queued call makes OnConnectDone run on the dialog's thread, not on the worker.
        QMetaObject::invokeMethod(
            this, [this, result, errorText] { OnConnectDone(result, errorText); }, Qt::QueuedConnection);
    });
}

void CDlgLogin::OnConnectDone(int result, const std::string& errorText)
{
    // The worker's only remaining work is returning, so this join does not wait long.
    if (m_worker.joinable())
        m_worker.join();
    m_bConnecting = 0;
    m_timer->stop();
    m_nDots = 0;
    m_nDrawDots = 0;
    // ConnectingText is empty now that m_bConnecting is 0, so this repaint clears the dots.
    update(m_rcConnecting);
    if (m_bCancelPending) {
        // The user cancelled while the connect ran: that wins over whatever it found.
        m_bCancelPending = 0;
        EnableInput(true);
        CBitmapDialog::reject();
        return;
    }
    // Any result of 0 or more counts as connected, and -4 means another version is expected; any
    // other negative result shows errorText and leaves the dialog open.
    if (result >= 0) {
        EnableInput(true);
        EndWithOk();
        return;
    }
    if (result == -4) {
        m_bUpgrade = 1;
        EnableInput(true);
        // m_bConnecting is already 0, so reject() reaches CBitmapDialog::reject, and UpgradeFlag
        // tells this apart from a user cancel.
        reject();
        return;
    }
    ShowClientMessage(LoadLangString("IDS_QUVELAN"), errorText, 0, this);
    EnableInput(true);
}

void CDlgLogin::EndWithOk()
{
    ReadControls();
    const int entry = SelectedEntry();
    // The combo holds the shown text, so it is replaced with the full remembered entry for
    // ServerText and SaveLoginSettings.
    if (entry >= 0)
        m_strServer = m_entries[static_cast<std::size_t>(entry)];
    accept();
}

void CDlgLogin::EnableInput(bool enable)
{
    // Cancel stays enabled so the user can still cancel while connecting.
    for (QWidget* w : std::initializer_list<QWidget*>{m_server, m_user, m_password, m_remember, m_next})
        w->setEnabled(enable);
}

void CDlgLogin::OnConnectTimer()
{
    const int n = m_nDots + 1;
    m_nDrawDots = n;
    // m_nDots runs 0 to 5 and the drawn count 1 to 6: from m_nDots 5, six dots are drawn and
    // m_nDots becomes 0, so the next tick draws one.
    m_nDots = n % 6;
    update(m_rcConnecting);
}

QString CDlgLogin::ConnectingText() const
{
    if (!m_bConnecting)
        return QString();
    QString text = Q(LoadLangString("IDS_CONNECTING"));
    const QString dots(m_nDrawDots, QLatin1Char('.'));
    // The dots replace the first "%s" in the language text, or are appended: "Connecting%s" with
    // three dots gives "Connecting...".
    const int at = text.indexOf(QStringLiteral("%s"));
    return at >= 0 ? text.replace(at, 2, dots) : text + dots;
}

void CDlgLogin::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintDialogFace(this, painter);
    painter.setFont(m_fontSemiBold);
    const QString text = ConnectingText();
    if (HasBackground()) {
        // The picture's band is light and dark in turn: white text on a dark shadow reads on both.
        painter.setPen(QColor(16, 40, 90));
        // A shadow drawn one pixel down and right, under the white text.
        painter.drawText(m_rcConnecting.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, text);
        painter.setPen(Qt::white);
    } else {
        painter.setPen(Qt::black);
    }
    painter.drawText(m_rcConnecting, Qt::AlignLeft | Qt::AlignTop, text);
}

void CDlgLogin::closeEvent(QCloseEvent* event)
{
    // Closing while a connect runs would leave its worker without a dialog to report to:
    // the dialog ends once the connect has.
    if (m_bConnecting) {
        m_bCancelPending = 1;
        // The close is ignored now; OnConnectDone ends the dialog once the worker reports.
        event->ignore();
        return;
    }
    CBitmapDialog::closeEvent(event);
}

void CDlgLogin::reject()
{
    if (m_bConnecting)
        m_bCancelPending = 1;
    else
        CBitmapDialog::reject();
}

void CDlgLogin::SaveLoginSettings()
{
    m_store.Save(m_strServer, m_strUserName, m_strPassword, m_bRemember != 0, m_bAutoLogin);
}

void CDlgLogin::keyPressEvent(QKeyEvent* event)
{
    // Next is the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Both Return and the keypad Enter run Next, and the key does not reach the base class.
        OnNext();
        return;
    }
    CBitmapDialog::keyPressEvent(event);
}
