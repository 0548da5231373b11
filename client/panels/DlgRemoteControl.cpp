/*
 * Runs one remote-assistance session at a time, either sharing this screen with a peer (state 1)
 * or viewing and steering a peer's screen (state 2). Requests and answers arrive through OnRequest
 * and OnAnswer, and a local yes or no comes back from a non-modal message box as a window message.
 * Each path sets m_peer and m_state around Connect, so OnSessionLogin knows which side to start.
 * The session object reports through Notify, whose calls are queued onto this window's thread.
 * Disconnect tears the session down and hides the window; EndSession also tells the peer.
 */
#include "client/panels/DlgRemoteControl.h"

#include <QCloseEvent>
#include <QToolButton>
#include <openssl/rand.h>

#include <string>

#include "client/panels/DlgRCFloatBtn.h"
#include "client/panels/DlgRCToolBar.h"
#include "client/panels/ScreenView.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/WindowMessageEvent.h"
#include "outside/screen/IRemoteControl.h"
#include "outside/screen/QV_Screen.h"
#include "outside/screen/RemoteControlProtocol.h"

namespace {

// A fresh nonzero key per assistance, from the system's random source.
DWORD NewViewKey()
{
    // A failed draw counts as zero, so the loop repeats until RAND_bytes succeeds with a nonzero
    // value.
    DWORD key = 0;
    while (key == 0)
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&key), sizeof(key)) != 1)
            key = 0;
    return key;
}
}  // namespace

void CDlgRemoteControl::Notify::OnLogin(int result)
{
    CDlgRemoteControl* dialog = &m_dialog;
    // The lambda runs later on the dialog's thread and captures only the dialog pointer and the
    // result, nothing from the caller's stack.
    QMetaObject::invokeMethod(
        dialog,
        [dialog, result] {
            dialog->Trace("OnLogin", result);
            // Results 0 and 1 both count as a successful login; any other value only reports the
            // failure.
            if (result == 0 || result == 1)
                dialog->OnSessionLogin();
            else
                dialog->OnSessionLoginFailed(result);
        },
        Qt::QueuedConnection);
}
void CDlgRemoteControl::Notify::OnLogout(int value)
{
    CDlgRemoteControl* dialog = &m_dialog;
    QMetaObject::invokeMethod(
        dialog, [dialog, value] { dialog->Trace("OnLogout", value); }, Qt::QueuedConnection);
}
void CDlgRemoteControl::Notify::OnLinkStatus(int status, int)
{
    CDlgRemoteControl* dialog = &m_dialog;
    QMetaObject::invokeMethod(
        dialog, [dialog, status] { dialog->OnViewLink(status); }, Qt::QueuedConnection);
}
void CDlgRemoteControl::Notify::OnControlStatus(int status, int)
{
    CDlgRemoteControl* dialog = &m_dialog;
    QMetaObject::invokeMethod(
        dialog, [dialog, status] { dialog->OnSendStatus(status); }, Qt::QueuedConnection);
}

CDlgRemoteControl::CDlgRemoteControl(QWidget* parent)
    : CPanelWindow(kDialogId, parent),
      m_view(new CScreenView(this)),
      m_toolBar(new CDlgRCToolBar(this)),
      m_floatBtn(new CDlgRCFloatBtn(this))
{
    // A window of its own on the desktop, not a child of the main window.
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    UpdateLanguage();
    resize(800, 600);
    m_toolBar->hide();
    m_floatBtn->hide();
    connect(m_toolBar, &CDlgRCToolBar::ColourChanged, this, [this](int colour) {
        // The colour change is queued again rather than applied inside the button's click, so the
        // session call runs after the click handling returns.
        QMetaObject::invokeMethod(
            this, [this, colour] { OnColourMode(colour); }, Qt::QueuedConnection);
    });
    connect(m_toolBar, &CDlgRCToolBar::MinimiseAsked, this, [this] { showMinimized(); });
    connect(m_toolBar, &CDlgRCToolBar::RestoreAsked, this, [this] { Restore(); });
    connect(m_toolBar, &CDlgRCToolBar::CloseAsked, this, [this] { close(); });
    connect(m_floatBtn, &CDlgRCFloatBtn::EndAsked, this, [this] { close(); });
}

CDlgRemoteControl::~CDlgRemoteControl()
{
    Disconnect();
}

int CDlgRemoteControl::SetServer(const char* address, WORD port, WORD userId, DWORD password)
{
    // At most 15 characters are kept and a null address becomes empty; the return value is always
    // 1.
    m_address = address ? std::string(address).substr(0, 15) : "";
    m_port = port;
    m_userId = userId;
    m_password = password;
    return 1;
}

BOOL CDlgRemoteControl::Connect()
{
    // Any previous session is torn down first, which also hides the window and clears m_loggedIn.
    Disconnect();
    m_control = QV_CreateRemoteControl();
    if (m_control == nullptr)
        return FALSE;
    // The screen session uses the server port plus 2, so 8000 gives 8002; the login result arrives
    // later through m_notify's OnLogin.
    return m_control->Login(m_address.c_str(), static_cast<WORD>(m_port + 2), m_userId, m_password, &m_notify);
}

void CDlgRemoteControl::Disconnect()
{
    if (m_control != nullptr) {
        WriteTrace("CDlgRemoteControl::Disconnect %d state %d peer %d\n", m_userId, m_state, m_peer);
        // Input routing is cut first so the view sends nothing to a session being destroyed;
        // sending and viewing stop before the logout and the destruction.
        m_view->SetInputTarget(nullptr);
        m_control->StopSend();
        m_floatBtn->hide();
        m_control->StopView(TRUE);
        m_control->Logout();
        QV_DestroyRemoteControl(m_control);
        m_control = nullptr;
    }
    m_loggedIn = false;
    hide();
}

BOOL CDlgRemoteControl::StartSharing()
{
    if (m_control == nullptr)
        return FALSE;
    m_control->StopSend();
    m_control->StopView(TRUE);
    // The key is set before sending starts, so it applies from the first frame sent.
    m_control->SetViewKey(m_viewKey);
    if (!m_control->StartSend(RECT{}, TRUE))
        return FALSE;
    m_control->AllowInput(m_peer, TRUE);
    m_control->SetRate(2000000, 10000);
    m_floatBtn->move(10, 10);
    m_floatBtn->show();
    m_floatBtn->raise();
    return TRUE;
}

BOOL CDlgRemoteControl::StartViewing()
{
    if (m_control == nullptr)
        return FALSE;
    m_control->StopSend();
    m_control->StopView(TRUE);
    // The peer's screen is drawn into the view's native handle; only once the view has started
    // does the view forward input to the session.
    if (!m_control->StartView(m_peer, m_peerPassword, m_view->Handle(), CScreenView::kBackground, TRUE))
        return FALSE;
    m_control->EnableControl(1);
    m_view->SetInputTarget(m_control);
    m_toolBar->SetColourFlag(1);
    UpdateLanguage();
    showMaximized();
    m_view->setFocus();
    return TRUE;
}

void CDlgRemoteControl::OnRequest(WORD sender, const char* senderName, BYTE request)
{
    ++m_requests;
    // A nonzero request asks for assistance; 0 ends it, and only when it comes from the current
    // peer while a session runs.
    if (request != 0) {
        // The question is asked from the message loop, not from inside the dispatcher.
        const std::string name = senderName ? senderName : "";
        // The name is copied into the lambda, because senderName may not outlive this call.
        QMetaObject::invokeMethod(
            this, [this, sender, name] { AskRequest(sender, name); }, Qt::QueuedConnection);
        return;
    }
    if (sender == m_peer && m_state != 0) {
        Disconnect();
        m_state = 0;
    }
}

void CDlgRemoteControl::NoteRequestSent(WORD userId, BYTE request)
{
    if (request != 0)
        m_awaited.insert(userId);
    else
        m_awaited.erase(userId);
}

bool CDlgRemoteControl::TakeAnswer(WORD userId)
{
    return m_awaited.erase(userId) != 0;
}

void CDlgRemoteControl::GrantPeer(WORD previous)
{
    if (m_control == nullptr)
        return;
    // Input is withdrawn from the previous peer only if it differs from the current one, so
    // granting the same peer again leaves it allowed.
    if (previous != 0 && previous != m_peer)
        m_control->AllowInput(previous, FALSE);
    m_control->AllowInput(m_peer, TRUE);
}

void CDlgRemoteControl::AskRequest(WORD sender, const std::string& name)
{
    // One question per asker: asking again while his question is open adds none.
    if (!m_asking.insert(sender).second)
        return;
    const std::string text = FormatLang(LoadLangString("IDS_REMOTECOTROL"), {name, std::to_string(sender)});
    auto* box = new CDlgMessageBox(QString::fromStdString(LoadLangString("IDS_QUVELAN")), QString::fromStdString(text),
                                   0, CDlgMessageBox::ButtonsYesNo, this);
    // The sender is stored as the box's tag; it comes back as the LParam of WM_MSGBOX_RESULT,
    // which event() routes to OnRequestAnswered.
    box->SetTag(sender);
    box->SetModal(false);
    box->SetDefaultNo(true);
    box->OnInitDialog();
    box->show();
    if (parentWidget() != nullptr)
        box->move(parentWidget()->geometry().center() - box->rect().center());
}

void CDlgRemoteControl::OnRequestAnswered(bool yes, WORD sender)
{
    m_asking.erase(sender);
    if (!yes) {
        if (m_host)
            m_host->SendRemoteControlReply(sender, 0);
        return;
    }
    // With a running session the existing login is reused: a viewer switches to sharing, and a
    // sharer hands its screen over to the new asker.
    if (m_loggedIn) {
        const WORD previous = m_peer;
        // A new key for the new viewer drops the one before.
        m_viewKey = NewViewKey();
        // While viewing another screen, the peer being viewed is told the viewing ends before
        // m_peer is replaced and sharing starts.
        if (m_state == 2) {
            if (m_host)
                m_host->SendRemoteControlRequest(m_peer, 0);
            m_control->StopView(TRUE);
            hide();
            m_peer = sender;
            StartSharing();
        } else if (m_state == 1 && m_peer != sender && m_host) {
            m_host->SendRemoteControlReply(m_peer, 2);
        }
        if (m_control)
            m_control->SetViewKey(m_viewKey);
        m_peer = sender;
        m_state = 1;
        // previous was read before m_peer changed, so the old peer loses input and the new one
        // gains it.
        GrantPeer(previous);
        if (m_host)
            m_host->SendRemoteControlReply(sender, 1);
        return;
    }
    // Without a login the reply waits: OnSessionLogin starts sharing and answers the peer once the
    // login succeeds.
    m_viewKey = NewViewKey();
    Connect();
    m_peer = sender;
    m_state = 1;
}

void CDlgRemoteControl::OnAnswer(BOOL accepted, WORD userId, DWORD password)
{
    WriteTrace("CDlgRemoteControl::OnAnswer %d from %d state %d\n", m_userId, userId, m_state);
    if (!accepted)
        return;
    // The sharer being viewed says yes again once its sending is established: the view
    // subscribes again on the running session (a view asked for before the sharer's key
    // was in place is let in now). Connecting anew would drop the picture and what the
    // viewer typed meanwhile.
    if (m_state == 2 && userId == m_peer && m_control != nullptr) {
        // The keys are compared before overwriting, so a changed key forces a full StartViewing
        // instead of resuming the view.
        const bool sameKey = password == m_peerPassword;
        m_peerPassword = password;
        // Before the login the login starts the view, with this key.
        if (m_loggedIn && (!sameKey || !m_control->ResumeView()))
            StartViewing();
        return;
    }
    // Any other accepted answer starts a new viewing session with this peer and drops whatever ran
    // before.
    Disconnect();
    m_peer = userId;
    m_peerPassword = password;
    m_state = 2;
    Connect();
}

void CDlgRemoteControl::EndSession()
{
    // The old state is read before it is cleared, so the peer gets the message matching its role:
    // request 0 to a sharer being viewed, reply 2 to a viewer.
    const int state = m_state;
    m_state = 0;
    if (m_host && m_peer != 0) {
        if (state == 2)
            m_host->SendRemoteControlRequest(m_peer, 0);
        else if (state == 1)
            m_host->SendRemoteControlReply(m_peer, 2);
    }
    m_toolBar->hide();
    Disconnect();
    m_peer = 0;
}

void CDlgRemoteControl::UpdateLanguage()
{
    setWindowTitle(QString::fromStdString(LoadLangString("IDD286_Title")));
    m_toolBar->UpdateLanguage();
}

void CDlgRemoteControl::Trace(const char* report, int value) const
{
    WriteTrace("CDlgRemoteControl::%s %d: %d state %d peer %d\n", report, m_userId, value, m_state, m_peer);
}

void CDlgRemoteControl::OnSessionLogin()
{
    // m_state was set around Connect; a login while the state is 0 means the session ended
    // meanwhile, so the new session is torn down.
    if (m_state == 1) {
        StartSharing();
        if (m_host)
            m_host->SendRemoteControlReply(m_peer, 1);
        m_loggedIn = true;
    } else if (m_state == 2) {
        StartViewing();
        m_loggedIn = true;
    } else {
        Disconnect();
    }
}

void CDlgRemoteControl::OnSessionLoginFailed(int result)
{
    if (m_host && m_state != 0)
        m_host->ShowStatusText(LoadLangString("IDS_LOGINBROADSEVERFAIL") + " Err=" + std::to_string(result));
}

void CDlgRemoteControl::OnViewLink(int status)
{
    Trace("OnLinkStatus", status);
    if (m_control == nullptr)
        return;
    // Status 1 resumes the view and the control; status 2 stops the view and hides the window
    // while the session object stays; other values are only traced.
    if (status == 1) {
        if (m_control->ResumeView())
            m_control->EnableControl(1);
        if (m_host)
            m_host->ShowStatusText(LoadLangString("IDS_RECONNECTCONTROL"));
    } else if (status == 2) {
        m_control->StopView(FALSE);
        if (m_host)
            m_host->ShowStatusText(LoadLangString("IDS_STOPCONTROL"));
        hide();
    }
}

void CDlgRemoteControl::OnSendStatus(int status)
{
    Trace("OnControlStatus", status);
    // Status 3 repeats reply 1 to the peer, and only while sharing.
    if (status == 3 && m_state == 1 && m_host)
        m_host->SendRemoteControlReply(m_peer, 1);
}

void CDlgRemoteControl::OnColourMode(int colour)
{
    if (m_control != nullptr && m_state == 2)
        m_control->SetColorMode(colour != 0);
}

bool CDlgRemoteControl::event(QEvent* event)
{
    // Every window-message event is consumed here; only WM_MSGBOX_RESULT acts, with IDOK meaning
    // yes and the sender in the LParam.
    if (event->type() == CWindowMessageEvent::EventType()) {
        auto* message = static_cast<CWindowMessageEvent*>(event);
        if (message->Message() == WM_MSGBOX_RESULT)
            OnRequestAnswered(message->WParam() == IDOK, static_cast<WORD>(message->LParam()));
        return true;
    }
    // While viewing, each key press goes to the session, possibly as several inputs, and never
    // reaches the window's own handling.
    if (event->type() == QEvent::KeyPress && m_state == 2) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Which keys the helper types stays out of the log: they may be a password.
        WriteTrace("CDlgRemoteControl::PreTranslateMessage\n");
        if (m_control != nullptr)
            for (const CScreenView::KeyInput& input : CScreenView::KeyInputs(*key))
                m_control->SendInput(input.message, input.vk, 0);
        WriteTrace("CDlgRemoteControl::PreTranslateMessage end\n");
        return true;
    }
    return CPanelWindow::event(event);
}

void CDlgRemoteControl::closeEvent(QCloseEvent* event)
{
    WriteTrace("CDlgRemoteControl::OnClose\n");
    // Closing never destroys the window: it ends the session, telling the peer, and only hides the
    // window.
    event->ignore();
    EndSession();
    hide();
}

void CDlgRemoteControl::resizeEvent(QResizeEvent* event)
{
    CPanelWindow::resizeEvent(event);
    m_view->setGeometry(rect());
}

void CDlgRemoteControl::changeEvent(QEvent* event)
{
    CPanelWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMaximized()) {
        // Maximised: no caption; the toolbar steers the window.
        setWindowFlag(Qt::FramelessWindowHint, true);
        if (m_state == 2) {
            show();
            m_toolBar->show();
            m_toolBar->raise();
        }
    }
}

void CDlgRemoteControl::Restore()
{
    // Undoes what changeEvent did on maximising: the caption returns and the toolbar is hidden.
    setWindowFlag(Qt::FramelessWindowHint, false);
    showNormal();
    m_toolBar->lower();
    m_toolBar->hide();
}

BOOL CDlgRemoteControl::IsToolBarDocked() const
{
    return m_toolBar->IsDocked();
}

void CDlgRemoteControl::SetToolBarDocked(BOOL docked)
{
    // The states are compared as truth values, since a BOOL may hold any nonzero value. Clicking
    // the dock button toggles the flag through its handler, so a state that already matches clicks
    // nothing.
    if ((docked != 0) != (m_toolBar->IsDocked() != 0))
        m_toolBar->Button(CDlgRCToolBar::kDockId)->click();
}

void CDlgRemoteControl::ShowToolBar(int show)
{
    m_toolBar->setVisible(show != 0);
}

bool CDlgRemoteControl::IsToolBarShown() const
{
    return !m_toolBar->isHidden();
}
