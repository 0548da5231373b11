#include "client/panels/DlgScreenShare.h"

#include <QResizeEvent>

#include "client/panels/ScreenView.h"
#include "common/TraceLog.h"
#include "outside/screen/IRemoteControl.h"
#include "outside/screen/QV_Screen.h"

CDlgScreenShare::CDlgScreenShare(QWidget* parent) : CPanelWindow(kDialogId, parent), m_view(new CScreenView(this))
{
    m_view->setGeometry(rect());
    m_follow.setInterval(kFollowMs);
    connect(&m_follow, &QTimer::timeout, this, [this] { FollowPlace(); });
}

CDlgScreenShare::~CDlgScreenShare() { Logout(); }

RECT CDlgScreenShare::ToRect(const QRect& r)
{
    RECT out;
    out.left = r.left();
    out.top = r.top();
    out.right = r.left() + r.width();
    out.bottom = r.top() + r.height();
    return out;
}

QRect CDlgScreenShare::SendRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

BOOL CDlgScreenShare::Login(const char* address, WORD port, WORD userId, DWORD password,
                            IRemoteControlNotify* notify)
{
    Logout();
    m_control = QV_CreateRemoteControl();
    if (m_control == nullptr) {
        WriteTrace("CDlgScreenShare::Login no screen-sharing session\n");
        return FALSE;
    }
    return m_control->Login(address, port, userId, password, notify);
}

void CDlgScreenShare::Logout()
{
    if (m_control == nullptr)
        return;
    m_view->SetInputTarget(nullptr, false);
    m_follow.stop();
    m_control->StopSend();
    m_control->StopView(TRUE);
    m_control->Logout();
    QV_DestroyRemoteControl(m_control);
    m_control = nullptr;
    m_viewUser = 0;
}

BOOL CDlgScreenShare::StartSend()
{
    if (m_control == nullptr)
        return FALSE;
    m_control->StopSend();
    m_control->StopView(TRUE);
    m_viewUser = 0;
    m_lastSent = SendRect();
    if (!m_control->StartSend(ToRect(m_lastSent), FALSE))
        return FALSE;
    m_follow.start();
    return TRUE;
}

void CDlgScreenShare::StopSend()
{
    m_follow.stop();
    if (m_control)
        m_control->StopSend();
}

BOOL CDlgScreenShare::StartView(WORD userId, DWORD password)
{
    m_viewUser = userId;
    if (m_control == nullptr)
        return FALSE;
    m_follow.stop();
    m_control->StopSend();
    m_control->StopView(TRUE);
    const BOOL ok = m_control->StartView(userId, password, m_view->Handle(), CScreenView::kBackground, FALSE);
    if (ok && m_controlRight != 0) {
        m_control->EnableControl(m_controlRight);
        m_view->SetInputTarget(m_control, false);
    }
    return ok;
}

void CDlgScreenShare::StopView(BOOL clear)
{
    m_viewUser = 0;
    m_view->SetInputTarget(nullptr, false);
    if (m_control)
        m_control->StopView(clear);
}

BOOL CDlgScreenShare::ResumeView()
{
    if (m_control == nullptr || !m_control->ResumeView())
        return FALSE;
    if (m_controlRight != 0)
        m_control->EnableControl(m_controlRight);
    return TRUE;
}

void CDlgScreenShare::SetControlRight(BYTE grant)
{
    m_controlRight = grant;
    if (m_control == nullptr)
        return;
    m_control->EnableControl(grant);
    // Only key-downs steer a broadcast.
    m_view->SetInputTarget(grant != 0 ? m_control : nullptr, false);
}

void CDlgScreenShare::ShowWindow(int command)
{
    setVisible(command != 0);
    if (m_control)
        m_control->ShowView(command != 0 ? 5 : 0);
}

void CDlgScreenShare::FollowPlace()
{
    m_view->setGeometry(rect());
    const QRect now = SendRect();
    if (m_control == nullptr || now.isEmpty() || now == m_lastSent)
        return;
    m_lastSent = now;
    m_control->SetSendRect(ToRect(now));
}

void CDlgScreenShare::moveEvent(QMoveEvent* event)
{
    CPanelWindow::moveEvent(event);
    FollowPlace();
}

void CDlgScreenShare::resizeEvent(QResizeEvent* event)
{
    CPanelWindow::resizeEvent(event);
    FollowPlace();
}

void CDlgScreenShare::AllowInput(WORD viewer, BYTE grant)
{
    if (m_control != nullptr)
        m_control->AllowInput(viewer, grant != 0 ? TRUE : FALSE);
}
